// A backend of the image kept beside the program: acquiring a module needs
// one registered, and our own BIOS's record is not the bundled one. It runs
// nothing.
#pragma once

#include "core/psx_tables.h"

namespace bmtest {

inline void bundled_dispatch(CPUState *, uint32_t) {}
inline void bundled_dispatch_call(CPUState *, uint32_t, uint32_t) {}

inline const PsxBiosBackend *bundled_backend() {
    static const PsxBiosImage image = {0, 0, 0, 0, 0, 0x80000u, 0xB0B0B0B0u, 0, "", "TEST-BUNDLED", 1};
    static const PsxBiosBackend backend = {&image, bundled_dispatch, bundled_dispatch_call, nullptr, 0, nullptr, 0};
    return &backend;
}

}  // namespace bmtest
