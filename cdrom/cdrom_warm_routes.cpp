// Warm CD routes: known seek sequences of the game's loads (an arm LBA,
// then a list of Setloc targets in order), registered from the game's
// configuration. While the guest follows one, the read stream delivers at
// the route's own rate in sectors per 564,480-cycle frame and holds while
// the guest has not taken its sector (cdrom_stream.cpp), so the load runs
// as fast as the guest consumes it without losing sectors.
//
// The matcher sees every Setloc with its three parameters. A route's arm
// LBA arms it; its first target then makes it active; each later target
// in order advances it, a repeated target changes nothing, and anything
// else ends it as a mismatch. Another route's arm LBA arms anew at any time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cdrom/cdrom_state.h"

namespace {

constexpr int kRoutes = 16;
constexpr int kRouteLbas = 64;
constexpr int32_t kRateMax = 4096;
// What an active index the table has not paces at.
constexpr int32_t kFallbackRate = 32;

struct CdromWarmRoute {
    int32_t arm_lba;
    int32_t lbas[kRouteLbas];  // the Setloc targets in order
    int32_t count;             // 1..64
    int32_t rate;              // sectors per frame, 1..4,096
};

CdromWarmRoute s_warm_routes[kRoutes];
int32_t s_warm_routes_count = 0;

int32_t s_warm_route_configured = 0;  // a route was registered
int32_t s_warm_route_enabled = 0;

int32_t s_warm_route_armed = 0;
int32_t s_warm_route_armed_lba = -1;
int32_t s_warm_route_active = 0;
int32_t s_warm_route_active_index = -1;
int32_t s_warm_route_next = 0;      // index into lbas of the next target
int32_t s_warm_route_last_lba = -1; // the last target accepted

uint64_t s_warm_route_matches = 0;
uint64_t s_warm_route_mismatches = 0;
uint64_t s_warm_route_sectors = 0;
uint64_t s_warm_route_consumer_waits = 0;
uint64_t s_warm_route_consumer_wait_cycles = 0;

void disarm() {
    s_warm_route_armed = 0;
    s_warm_route_armed_lba = -1;
    s_warm_route_active = 0;
    s_warm_route_active_index = -1;
    s_warm_route_next = 0;
    s_warm_route_last_lba = -1;
}

void mismatch() {
    ++s_warm_route_mismatches;
    disarm();
}

// The route an active index names, or null.
const CdromWarmRoute *active_route() {
    if (!s_warm_route_active || s_warm_route_active_index < 0 || s_warm_route_active_index >= s_warm_routes_count)
        return nullptr;
    return &s_warm_routes[s_warm_route_active_index];
}

void arm(int32_t lba) {
    disarm();
    s_warm_route_armed = 1;
    s_warm_route_armed_lba = lba;
    s_warm_route_last_lba = lba;
}

// Armed: the first route of the armed LBA whose first target is `lba`
// becomes active.
void activate_or_miss(int32_t lba) {
    for (int32_t i = 0; i < s_warm_routes_count; ++i) {
        const CdromWarmRoute &r = s_warm_routes[i];
        if (r.arm_lba != s_warm_route_armed_lba || r.lbas[0] != lba) continue;
        disarm();
        s_warm_route_active = 1;
        s_warm_route_active_index = i;
        s_warm_route_next = 1;
        s_warm_route_last_lba = lba;
        ++s_warm_route_matches;
        return;
    }
    ++s_warm_route_mismatches;
    s_warm_route_armed = 0;
    s_warm_route_armed_lba = -1;
}

// Active: the next target in order advances, a repeated one changes
// nothing, anything else ends the route.
void follow(int32_t lba) {
    if (lba == s_warm_route_last_lba) return;
    const CdromWarmRoute *r = active_route();
    if (r && s_warm_route_next < r->count && lba == r->lbas[s_warm_route_next]) {
        ++s_warm_route_next;
        s_warm_route_last_lba = lba;
        return;
    }
    mismatch();
}

} // namespace

void cdrom_warm_routes_on_setloc(int32_t lba) {
    if (!s_warm_route_configured || !s_warm_route_enabled) return;
    if (s_warm_routes_count == 0) {
        if (s_warm_route_active && lba != s_warm_route_last_lba) {
            mismatch();
        } else if (s_warm_route_armed) {
            ++s_warm_route_mismatches;
            s_warm_route_armed = 0;
            s_warm_route_armed_lba = -1;
        }
        return;
    }
    for (int32_t i = 0; i < s_warm_routes_count; ++i) {
        if (s_warm_routes[i].arm_lba == lba) {
            arm(lba);
            return;
        }
    }
    if (s_warm_route_active)
        follow(lba);
    else if (s_warm_route_armed)
        activate_or_miss(lba);
}

void cdrom_warm_routes_reset() {
    s_warm_routes_count = 0;
    s_warm_route_configured = 0;
    s_warm_route_enabled = 0;
    disarm();
    s_warm_route_matches = 0;
    s_warm_route_mismatches = 0;
    s_warm_route_sectors = 0;
    s_warm_route_consumer_waits = 0;
    s_warm_route_consumer_wait_cycles = 0;
}

void cdrom_warm_routes_disarm() { disarm(); }

int32_t cdrom_warm_route_rate() {
    if (!s_warm_route_active) return 0;
    const CdromWarmRoute *r = active_route();
    return r ? r->rate : kFallbackRate;
}

void cdrom_warm_route_note_wait(uint32_t cycles) {
    ++s_warm_route_consumer_waits;
    s_warm_route_consumer_wait_cycles += cycles;
}

void cdrom_warm_route_note_sector() { ++s_warm_route_sectors; }

extern "C" {

void cdrom_register_warm_route(int arm_lba, const int32_t *lbas, int count, int rate) {
    if (count < 1 || count > kRouteLbas || !lbas || arm_lba < 0 || s_warm_routes_count >= kRoutes) return;
    CdromWarmRoute &r = s_warm_routes[s_warm_routes_count++];
    r = CdromWarmRoute{};
    r.arm_lba = arm_lba;
    std::copy(lbas, lbas + count, r.lbas);
    r.count = count;
    r.rate = std::clamp(rate, 1, kRateMax);
    s_warm_route_configured = 1;
    s_warm_route_enabled = 1;
    disarm();
}

void cdrom_warm_route_set_enabled(int enabled) {
    s_warm_route_enabled = enabled != 0 ? 1 : 0;
    if (!s_warm_route_enabled) disarm();
}

void cdrom_warm_route_stats_json(char *buffer, int size) {
    if (!buffer || size <= 0) return;
    // The active route, else the first one, describes the route fields.
    const CdromWarmRoute *r = s_warm_route_active ? active_route()
                                                  : (s_warm_routes_count > 0 ? &s_warm_routes[0] : nullptr);
    std::snprintf(buffer, size_t(size),
                  "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,"
                  "\"active_route\":%d,\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,"
                  "\"matches\":%llu,\"mismatches\":%llu,\"sectors\":%llu,\"consumer_waits\":%llu,"
                  "\"consumer_wait_cycles\":%llu",
                  s_warm_route_configured, s_warm_route_enabled, s_warm_route_armed, s_warm_route_active,
                  s_warm_routes_count, s_warm_route_active ? s_warm_route_active_index : -1, r ? r->arm_lba : -1,
                  r ? r->count : 0, s_warm_route_next, r ? r->rate : 0,
                  (unsigned long long)s_warm_route_matches, (unsigned long long)s_warm_route_mismatches,
                  (unsigned long long)s_warm_route_sectors, (unsigned long long)s_warm_route_consumer_waits,
                  (unsigned long long)s_warm_route_consumer_wait_cycles);
}

} // extern "C"
