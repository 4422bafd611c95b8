// A drive that mounts nothing: the bring-up's mount check sees no disc,
// whatever cdrom_init was handed (the real drive mounts every image it can
// read, so this failure cannot be had on demand).
extern "C" int __wrap_cdrom_has_disc(void) { return 0; }
