// Wraps of the dispatch tests: lazy loads counted, interrupt checks made
// by the dispatch recorded (and not carried out).
#include <cstdint>
#include <vector>

#include "core/psx_runtime.h"

struct CheckCall {
    bool at;         // psx_check_interrupts_at
    uint32_t pc;     // its resume pc
};
std::vector<CheckCall> g_check_calls;
int g_try_load_calls = 0;

extern "C" {

int __real_try_load_region(uint32_t segment, uint32_t physical);
int __wrap_try_load_region(uint32_t segment, uint32_t physical) {
    ++g_try_load_calls;
    return __real_try_load_region(segment, physical);
}

void __wrap_psx_check_interrupts_at(CPUState *, uint32_t resume_pc) { g_check_calls.push_back({true, resume_pc}); }
void __wrap_psx_check_interrupts(CPUState *) { g_check_calls.push_back({false, 0}); }

}
