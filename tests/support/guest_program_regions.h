// The regions of the drawing guest programs (gpu_prims, gpu_ot, gpu_modes)
// and of the demo in which an OpenGL run's VRAM meets the software run's
// (tests/support/vram_classes.h), everything else equal: gpu_prims'
// Gouraud triangle and half blend; gpu_ot's flat triangle edges, line
// steps and Gouraud quad (whose steep red ramp takes the software
// rasteriser's truncated edge and span colours up to three steps from the
// interpolation, on words at the spans' starts); gpu_modes' table; the
// demo's shaded faces (two steps) and the texel boundaries of its wide
// textured face, which the software rasteriser's float span parameter
// moves by a pixel on about 0.53 % of the words.
#pragma once

#include <string>
#include <vector>

#include "tests/support/gpu_modes_scene.h"
#include "tests/support/vram_classes.h"

namespace guest_program_regions {

inline std::vector<vram_classes::RegionClass> opengl_regions(const std::string &name) {
    using vram_classes::Class;
    if (name == "gpu_prims")
        return {{"Gouraud triangle", {192, 0, 33, 33}, Class::TwoStep}, {"half blend", {160, 64, 16, 16}, Class::OneStep}};
    if (name == "gpu_ot")
        return {{"the list's primitives", {0, 0, 128, 64}, Class::EdgeOnly, 0, 2},
                {"the same by CPU stores", {256, 0, 128, 64}, Class::EdgeOnly, 0, 2}};
    if (name == "gpu_modes") return gpu_modes_scene::regions();
    return {{"the demo's frame", {}, Class::EdgeOnly, 0, 2, 10}};
}

}  // namespace guest_program_regions
