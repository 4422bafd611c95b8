/* The geometry transformation engine (coprocessor 2): its 32 data and 32
 * control registers, the register moves with their packing and read-back
 * rules, and the 22 commands.
 *
 * The register file lives in CPUState (gte_data, gte_ctrl) and is always in
 * canonical form: each word holds exactly what the guest's MFC2/CFC2 of that
 * register returns. Translated code moves plain registers itself and calls
 * the functions below for the registers with special behaviour; a command
 * copies the words into a GTEState, runs on it and writes every word back.
 *
 * The flat part of this header is plain C so translated units can use it. */
#ifndef PSX_DEVICES_GTE_H
#define PSX_DEVICES_GTE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* COP2 command: the low 25 bits of the instruction word. Waits for the
 * previous command and starts this one's latency. An opcode outside the
 * command table stops the run through psx_fatal_halt. */
void gte_execute(CPUState *cpu, uint32_t command);

/* MFC2/SWC2 and CFC2: the value the guest reads. Only the low 8 bits of reg
 * count; a number above 31 reads 0. */
uint32_t gte_read_data(CPUState *cpu, uint32_t reg);
uint32_t gte_read_ctrl(const CPUState *cpu, uint32_t reg);

/* MTC2/LWC2 and CTC2. A register number above 31 is ignored. */
void gte_write_data(CPUState *cpu, uint32_t reg, uint32_t value);
void gte_write_ctrl(CPUState *cpu, uint32_t reg, uint32_t value);

/* After every SWC2: the guest address written and the data register stored. */
void gte_precision_store_word(uint32_t address, uint32_t reg);

/* Brings every GTE word of cpu into canonical form and drops all precise
 * geometry history; the machine-state loader calls it after a restore. */
void gte_canonicalize_cpu_state(CPUState *cpu);

/* Replay sandbox for the overlay shadow runner: while it is open the GTE
 * computes the same guest-visible results but leaves the widescreen,
 * precise-geometry and correction bookkeeping alone. begin returns 1 when it
 * opened the sandbox, 0 when it was already open. */
int gte_replay_side_effects_begin(void);
void gte_replay_side_effects_end(void);

/* Commands are not counted: always 0. */
uint32_t gte_get_exec_count(void);

/* Hooks of the GTE's enhancements (widescreen X scaling, precise NCLIP and
 * the geometry-correction cache), called from inside the commands. */

/* RTPS/RTPT screen X before the offset: x = IR1 * (H / SZ3) in 16.16 form.
 * Returns the value to use instead (x itself when no scaling applies). */
int64_t gte_ws_project_x(int64_t x, uint32_t sz3, uint32_t caller_ra, int sandbox);
/* The call sites of the game's dome projection ([widescreen.dome]): at most
 * 32 kept, masked to physical addresses; n <= 0 clears the list. */
void gte_ws_configure_dome_sites(const uint32_t *sites, int n);
/* A projected vertex: the 16.16 screen position after scaling and offset (low
 * 32 bits) and the packed integer SXY2 the guest sees. Outside the sandbox. */
void gte_geometry_correction_record(int32_t x, int32_t y, uint32_t sxy2);
/* After every NCLIP, with its MAC0 and the three screen words it used. */
void gte_nclip_precise(int32_t mac0, uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int sandbox);
/* Invalidates every precise value and the correction cache's contents. */
void gte_precision_timeline_invalidate(void);

#ifdef __cplusplus
}

namespace Tolvane::GTE {

/* The packed working copy every command runs on. Field order is the
 * register order: data registers first, then control registers 0-30, then
 * the accumulators and FLAG. */
struct GTEState {
    int16_t v[3][3];     /* V0, V1, V2 as (VX, VY, VZ) back to back */
    uint32_t sxy[4];     /* SXY0, SXY1, SXY2, SXYP */
    uint16_t sz[4];      /* SZ0..SZ3 */
    uint32_t rgbc;       /* R, G, B, CODE in bytes 0-3 */
    uint32_t rgb[3];     /* colour FIFO RGB0..RGB2, oldest first */
    uint32_t res1;
    int16_t rt[9];       /* rotation matrix, row order */
    int32_t tr[3];       /* translation TRX, TRY, TRZ */
    int16_t llm[9];      /* light matrix L11..L33 */
    int32_t bk[3];       /* background colour RBK, GBK, BBK */
    int16_t lcm[9];      /* light colour matrix LR1..LB3 */
    int32_t fc[3];       /* far colour RFC, GFC, BFC */
    int32_t ofx, ofy;    /* screen offset, 16.16 */
    uint16_t h;          /* projection plane distance, unsigned */
    int16_t dqa;
    int32_t dqb;
    int16_t zsf3, zsf4;
    int16_t ir[4];       /* IR0..IR3 */
    int32_t mac[4];      /* MAC0..MAC3 */
    uint16_t otz;
    int32_t lzcs;
    uint32_t lzcr;
    uint32_t flag;
};

/* Copy between the canonical register words and the working record.
 * Loading takes 16-bit fields from the low halves of their words, SXYP from
 * SXY2, LZCR afresh from LZCS and FLAG without bits 0-11; storing writes
 * every word in canonical form (IRGB and ORGB from IR1..IR3). */
void gte_state_load(GTEState *g, const uint32_t data[32], const uint32_t ctrl[32]);
void gte_state_store(const GTEState *g, uint32_t data[32], uint32_t ctrl[32]);

/* The commands on a record: each clears FLAG, runs, and sets FLAG bit 31
 * from the error bits, exactly as gte_execute does on the register file. */
void gte_rtps(GTEState *g, uint32_t command);
void gte_rtpt(GTEState *g, uint32_t command);
void gte_nclip(GTEState *g, uint32_t command);
void gte_op(GTEState *g, uint32_t command);
void gte_dpcs(GTEState *g, uint32_t command);
void gte_intpl(GTEState *g, uint32_t command);
void gte_mvmva(GTEState *g, uint32_t command);
void gte_ncds(GTEState *g, uint32_t command);
void gte_cdp(GTEState *g, uint32_t command);
void gte_ncdt(GTEState *g, uint32_t command);
void gte_nccs(GTEState *g, uint32_t command);
void gte_cc(GTEState *g, uint32_t command);
void gte_ncs(GTEState *g, uint32_t command);
void gte_nct(GTEState *g, uint32_t command);
void gte_sqr(GTEState *g, uint32_t command);
void gte_dpcl(GTEState *g, uint32_t command);
void gte_dpct(GTEState *g, uint32_t command);
void gte_avsz3(GTEState *g, uint32_t command);
void gte_avsz4(GTEState *g, uint32_t command);
void gte_gpf(GTEState *g, uint32_t command);
void gte_gpl(GTEState *g, uint32_t command);
void gte_ncct(GTEState *g, uint32_t command);

/* Register moves on a record, with the register file's read and write rules
 * (numbers above 31 read 0 and are ignored on write; no precise-geometry
 * notices). */
uint32_t gte_mfc2(const GTEState *g, uint32_t reg);
void gte_mtc2(GTEState *g, uint32_t reg, uint32_t value);
uint32_t gte_cfc2(const GTEState *g, uint32_t reg);
void gte_ctc2(GTEState *g, uint32_t reg, uint32_t value);

/* The 257-entry reciprocal seed table of the division (built on first use). */
const uint8_t *gte_division_table();

} // namespace Tolvane::GTE

#endif /* __cplusplus */

#endif
