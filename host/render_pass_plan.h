/* Render-pass planning, cost and journals: the pure functions behind the
 * checkpointed render pass (host/render_pass.h) and the OpenGL renderer's
 * pass generations.
 *
 * - Planning: at which fractions of an upcoming span of guest time extra
 *   frames are worth rendering, on the display's present grid, within a
 *   time budget and a learned cost per pass.
 * - Generation pairs: the two images that bracket a present's phase and
 *   the blend factor between them.
 * - The cost model: a median of three warm-up samples, then an exponential
 *   average; it re-warms after a period of plans without a sample, and the
 *   period adapts between 30 and 960 plans.
 * - The VRAM journal: saved rectangles that undo a pass's writes outside
 *   its own rectangle, restored newest first.
 *
 * Phases are 16.16 fractions of a span in [1, 65,535]; times are ticks of
 * the host performance counter, held as doubles. Every record belongs to
 * the caller; nothing here keeps state. C linkage: the OpenGL renderer
 * calls these too. */
#ifndef PSX_HOST_RENDER_PASS_PLAN_H
#define PSX_HOST_RENDER_PASS_PLAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many phases come out of one plan. */
#define RENDER_PASS_MAX_PHASES 16u
/* The journal's entries. */
#define RENDER_PASS_JOURNAL_ENTRIES 16

typedef struct RenderPassPlanInput {
    double present_slot;   /* the display grid's current present instant */
    double present_period; /* ticks per display refresh (positive) */
    double base;           /* start of the span to plan */
    double span;           /* length of the span (positive) */
    double cost;           /* estimated ticks of one pass; 0 while unmeasured */
    double budget;         /* ticks available for passes; negative: no limit */
    uint32_t maximum;      /* passes the caller can hold; 0 plans nothing */
} RenderPassPlanInput;

typedef struct RenderPassCost {
    double estimate;             /* ticks per pass */
    double warm[3];              /* warm-up samples */
    uint32_t samples;            /* warm-up samples taken, 0 to 3 */
    uint32_t skipped;            /* consecutive samples ignored (allocations) */
    uint32_t plans_since_sample; /* plans since the last sample */
    uint32_t rewarm_period;      /* plans; 0 means 30 */
    double reference;            /* the estimate before the last re-warm; 0 when none */
} RenderPassCost;

typedef struct RenderPassJournal {
    int32_t count; /* entries in use, 0 to 16 */
    int32_t x[RENDER_PASS_JOURNAL_ENTRIES];
    int32_t y[RENDER_PASS_JOURNAL_ENTRIES];
    int32_t w[RENDER_PASS_JOURNAL_ENTRIES];
    int32_t h[RENDER_PASS_JOURNAL_ENTRIES];
    uint16_t *pixels[RENDER_PASS_JOURNAL_ENTRIES];  /* saved pixels, kept between passes */
    uint64_t capacity[RENDER_PASS_JOURNAL_ENTRIES]; /* of each buffer, in pixels */
} RenderPassJournal;

/* What to do with a VRAM write while a pass is open. */
enum {
    RENDER_PASS_WRITE_FREE = 0,    /* nothing to save */
    RENDER_PASS_WRITE_JOURNAL = 1, /* journal the rectangle first */
    RENDER_PASS_WRITE_LEAK = 2     /* it cannot be journaled */
};

/* The phases of the present instants strictly after base within the span
 * (phases below 1/64 skipped, at most 64 seen), cut to 16, the maximum and
 * what the budget allows at the cost (one pass for a positive budget while
 * the cost is unmeasured), thinned evenly. Returns the phases written;
 * candidates (optional) receives the instants seen before the cut. 0 for a
 * null record or output, a maximum of 0, a span or period that is not
 * positive and finite, or a slot or base that is not finite. */
uint32_t render_pass_plan_phases(const RenderPassPlanInput *in, uint32_t *phases, uint32_t *candidates);

/* The generation images around phase (a fraction of the span) among count
 * ascending 16.16 keys: lower and upper image and the blend factor t
 * between them (0 when both are one image). 0 for a phase above 4 (the
 * generation expired), not a number, or no keys; 1 otherwise. */
int render_pass_gen_select(const uint32_t *keys, uint32_t count, uint32_t *lower, uint32_t *upper, float *t,
                           double phase);
/* The same without the upper bound on the phase. */
int render_pass_select(const uint32_t *keys, uint32_t count, uint32_t *lower, uint32_t *upper, float *t,
                       double phase);

/* previous * 0.75 + sample * 0.25; the sample while previous is not
 * positive; previous when the sample is negative or not finite. */
double render_pass_ema(double previous, double sample);

/* Feeds one measured pass of ticks (non-negative and finite, else
 * ignored); allocated: the renderer created objects during it, so the
 * sample is skipped unless eight in a row were. */
void render_pass_cost_add(RenderPassCost *c, int allocated, double ticks);
/* The estimate once three samples were taken, else 0. */
double render_pass_cost_estimate(const RenderPassCost *c);
/* Counts a plan of a warm model; 1 when the model starts re-warming (the
 * caller then plans without a cost). */
int render_pass_cost_note_plan(RenderPassCost *c);

/* The ticks passes may use in a span: fraction (capped at 1) of the idle
 * plus pass ticks measured, or of the pass ticks alone, or of the span,
 * never more than the span; 0 for a span or fraction that is not positive. */
double render_pass_budget(double idle, double pass, double span, double fraction);

/* Clips the write rectangle x, y, w, h to the VRAM in place and answers
 * RENDER_PASS_WRITE_FREE (empty, inside the pass rectangle or inside a
 * journal entry), _JOURNAL or _LEAK (journal off or full). */
int render_pass_vram_policy(const RenderPassJournal *j, int pass_x, int pass_y, int pass_w, int pass_h, int vram_w,
                            int vram_h, int journal_on, int *x, int *y, int *w, int *h);

/* Saves the rectangle's pixels (rows stride pixels apart) as a new entry:
 * its index, or -1 for an empty rectangle, a full journal or an
 * allocation failure. */
int render_pass_journal_add(RenderPassJournal *j, const uint16_t *vram, int stride, int x, int y, int w, int h);
/* Writes every entry back, newest first, and empties the journal. */
void render_pass_journal_rollback(RenderPassJournal *j, uint16_t *vram, int stride);
/* Frees the buffers and empties the journal. */
void render_pass_journal_free(RenderPassJournal *j);

#ifdef __cplusplus
}
#endif

#endif
