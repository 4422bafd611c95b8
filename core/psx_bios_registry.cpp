// The BIOS backend registry: up to eight backends, the compiled-in ones
// first (OpenBIOS, then SCPH1001 in a full build), modules loaded at run
// time after them; one of them is active.
#include <cstring>

#include "core/bios_hle.h"
#include "core/psx_bios_backend.h"

extern "C" {

// Slots fill from index 0 without gaps, and the code here stores a backend only after checking
// that it and its image are non-null, so the searches below read the image unchecked. Only the
// pointer is kept: a registered backend has to stay alive.
const PsxBiosBackend *psx_bios_registry[PSX_BIOS_REGISTRY_SLOTS] = {};
uint32_t psx_bios_registry_count = 0;
const PsxBiosBackend *psx_bios_active = nullptr;

PsxBiosImage psx_bios_image = {};
const PsxKernelBody *psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
const PsxKernelPatchRange *psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;

}  // extern "C"

namespace {

// Constant-initialised, so a registration from another file's static constructor can seed before
// s_seeder is built; the seeder's own call then finds the flag set and does nothing.
int s_seeded = 0;
uint32_t s_seeded_count = 0;

bool registered(const PsxBiosBackend *backend) {
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        if (psx_bios_registry[i] == backend) return true;
    }
    return false;
}

// Appends the compiled-in backends after any entries already present, as
// far as the slots allow; a backend without an image is never registered.
void seed() {
    if (s_seeded) return;
    s_seeded = 1;
    for (uint32_t i = 0; i < psx_bios_builtin_registry_count; ++i) {
        const PsxBiosBackend *b = psx_bios_builtin_registry[i];
        if (!b || !b->image || registered(b)) continue;
        if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_SLOTS) break;
        psx_bios_registry[psx_bios_registry_count++] = b;
    }
    // Entries present before seeding count too. Later registrations leave this number alone: with
    // 2 entries here and one module added, the registry holds 3 and this stays 2.
    s_seeded_count = psx_bios_registry_count;
}

struct RegistrySeeder {
    RegistrySeeder() { psx_bios_registry_ctor(); }
};
RegistrySeeder s_seeder;

}  // namespace

extern "C" {

void psx_bios_registry_ctor(void) { seed(); }

int psx_bios_register(const PsxBiosBackend *backend) {
    // Seeding first gives the compiled-in backends the lower slots, so the searches meet them
    // before a later module.
    seed();
    if (!backend || !backend->image) return 0;
    // Tested before the capacity, so repeating a registration succeeds even with all slots taken.
    // Identity is the address: two backends sharing an image_id both get slots, and psx_bios_find
    // returns the earlier.
    if (registered(backend)) return 1;
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_SLOTS) return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

const PsxBiosBackend *psx_bios_find(const char *image_id) {
    seed();
    if (!image_id) return nullptr;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const char *id = psx_bios_registry[i]->image->image_id;
        if (id && std::strcmp(id, image_id) == 0) return psx_bios_registry[i];
    }
    return nullptr;
}

const PsxBiosBackend *psx_bios_bundled(void) {
    seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        if (psx_bios_registry[i]->image->bundled) return psx_bios_registry[i];
    }
    return nullptr;
}

int psx_bios_has_selectable(void) {
    seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        if (!psx_bios_registry[i]->image->bundled) return 1;
    }
    return 0;
}

uint32_t psx_bios_registry_seeded_count(void) {
    seed();
    return s_seeded_count;
}

// Does not require the backend to be registered; a refused one leaves the previous selection
// untouched.
int psx_bios_activate(const PsxBiosBackend *backend) {
    seed();
    if (!backend || !backend->image) return 0;
    psx_bios_active = backend;
    psx_bios_image = *backend->image;
    psx_bios_kernel_bodies = backend->kernel_bodies;
    // A null table forces its count to 0, whatever the backend states, so a loop bounded by the
    // count never reads through null.
    psx_bios_kernel_body_count = backend->kernel_bodies ? backend->kernel_body_count : 0;
    psx_bios_kernel_patch_ranges = backend->patch_ranges;
    psx_bios_kernel_patch_range_count = backend->patch_ranges ? backend->patch_range_count : 0;
    psx_bios_hle_configure(0, 0);
    return 1;
}

}  // extern "C"
