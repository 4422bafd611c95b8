// Raw 2,352-byte CD-ROM XA Mode 2 sectors, as a disc image's .bin holds them:
//
//   0     12  sync: 00, ten FF, 00
//   12     3  address: minute, second, frame in BCD of LBA + 150 (the lead-in)
//   15     1  mode: 2
//   16     8  subheader: file, channel, submode, coding, then the same again
//   Form 1 (submode bit 5 clear):
//   24  2048  user data
//   2072   4  EDC over bytes 16..2071
//   2076 172  ECC P parity
//   2248 104  ECC Q parity
//   Form 2 (submode bit 5 set):
//   24  2324  user data
//   2348   4  EDC over bytes 16..2347
//
// The EDC is the CD-ROM CRC-32 (x^32+x^31+x^16+x^15+x^4+x^3+x+1, processed
// LSB first, no initial or final inversion), stored little-endian. The ECC is
// the Reed-Solomon product code of the CD-ROM format over GF(2^8), computed
// for Mode 2 with the four address bytes taken as zero.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCdRawSectorSize = 2352;
constexpr size_t kCdForm1DataSize = 2048;
constexpr size_t kCdForm2DataSize = 2324;
constexpr uint32_t kCdLeadInFrames = 150;  // LBA 0 is at 00:02:00

// Submode bits of the subheader.
constexpr uint8_t kCdSubmodeEor = 0x01;       // end of record
constexpr uint8_t kCdSubmodeVideo = 0x02;
constexpr uint8_t kCdSubmodeAudio = 0x04;
constexpr uint8_t kCdSubmodeData = 0x08;
constexpr uint8_t kCdSubmodeTrigger = 0x10;
constexpr uint8_t kCdSubmodeForm2 = 0x20;
constexpr uint8_t kCdSubmodeRealTime = 0x40;
constexpr uint8_t kCdSubmodeEof = 0x80;       // end of file

struct CdSubheader {
    uint8_t file;
    uint8_t channel;
    uint8_t submode;
    uint8_t coding;
};

// CRC-32 of the CD-ROM EDC field over `length` bytes.
uint32_t cd_sector_edc(const uint8_t *bytes, size_t length);

// The address bytes (BCD minute, second, frame) of an LBA.
void cd_sector_lba_to_bcd_msf(uint32_t lba, uint8_t msf[3]);

// Fills the P and Q parity (bytes 2076..2351) of a Form 1 sector whose bytes
// 12..2075 are final; the address bytes count as zero, as Mode 2 requires.
void cd_sector_mode2_ecc(uint8_t sector[kCdRawSectorSize]);

// Writes a whole Form 1 sector: sync, header, subheader twice, 2,048 data
// bytes, EDC and ECC. The submode's Form 2 bit must be clear.
void cd_sector_write_mode2_form1(uint8_t sector[kCdRawSectorSize], uint32_t lba,
                                 const CdSubheader &subheader, const uint8_t data[kCdForm1DataSize]);

// Writes a whole Form 2 sector: sync, header, subheader twice, 2,324 data
// bytes and EDC. The submode's Form 2 bit must be set.
void cd_sector_write_mode2_form2(uint8_t sector[kCdRawSectorSize], uint32_t lba,
                                 const CdSubheader &subheader, const uint8_t data[kCdForm2DataSize]);
