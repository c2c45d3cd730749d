/*
 * Plans a frame's rules steps without carrying them out. noteWrongGuess collects the earliest bad
 * tick, planCorrection turns it into a replay, and planNewTicks adds what is due; the correction
 * must be planned first, since requests run in list order.
 */
#include "net/rollback.h"

#include <algorithm>

namespace {

void request(RulesRequests& out, RulesRequestKind kind, int64_t tick) {
    if (out.count < maxRulesRequests) {
        out.list[out.count++] = RulesRequest{kind, tick};
    }
}

} // namespace

void noteWrongGuess(Rollback& r, int64_t tick) {
    if (tick != 0 && (r.firstWrong == 0 || tick < r.firstWrong)) {
        r.firstWrong = tick;
    }
}

void planCorrection(Rollback& r, int64_t stepped, RulesRequests& out) {
    if (r.firstWrong == 0) {
        return;
    }
    const int64_t from = r.firstWrong;
    r.firstWrong = 0;
    out.correctedFrom = from;
    // With 50 wrong and 52 stepped: load 49, then advance and save 50, 51 and 52.
    request(out, RulesRequestKind::load, from - 1);
    for (int64_t t = from; t <= stepped; ++t) {
        request(out, RulesRequestKind::advance, t);
        request(out, RulesRequestKind::save, t);
    }
}

int planNewTicks(const NewTicks& n, RulesRequests& out) {
    int planned = 0;
    for (int k = 0; k < std::min(n.due, maxTicksDue + 1); ++k) {
        const int64_t t = n.stepped + 1 + k;
        if (n.lastTick != 0 && t > n.lastTick) {
            break;
        }
        // With inputs known up to 100, tick 116 is still stepped on a guess and 117 waits.
        if (t - n.remoteKnown > predictionWindow) {
            out.waited = true;
            break;
        }
        request(out, RulesRequestKind::localInput, t + n.delay);
        request(out, RulesRequestKind::advance, t);
        request(out, RulesRequestKind::save, t);
        planned += 1;
    }
    out.newTicks = planned;
    return planned;
}
