// The live acquisition loop and the cycle-time measurement.
#include <cstdint>

#include "core/event_loop.h"
#include "core/session_events.h"
#include "link/link.h"
#include "session/session.h"

namespace lq {
namespace {

// Little-endian: p[0] is the low byte. The result is reinterpreted as signed, so bytes 0xFF 0xFF
// give -1.
int16_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

int RequestLiveRecord(App& a) {
    SessionState& s = a.s;
    FillTxBuf(a, ORDER_LIVE, 0, 0);
    if (DataExchange(a, kHeaderSize) != 1) return -1;
    const uint8_t* d = s.rxBuffer + kHeaderSize;
    // Fills every word of liveRecord.w from consecutive byte pairs after the header. The count
    // comes from the record's own size, not from the response length.
    for (size_t i = 0; i < s.liveRecord.w.size(); ++i) s.liveRecord.w[i] = Le16(d + 2 * i);
    return 1;
}

bool GetData(App& a) {
    SessionState& s = a.s;
    const uint32_t failuresBefore = a.dev.failures;
    // The loop runs until something else clears running. SendPara and GetPara can do so, which is
    // why running is checked right after each of them.
    s.running = 1;
    do {
        // SEND and GET requested during the last exchange run between two
        // live requests, SEND first.
        if (s.sendPending != 0) {
            SendPara(a);
            if (s.running == 0) break;
        }
        if (s.getPending != 0) {
            GetPara(a);
            if (s.running == 0) break;
        }
        if (RequestLiveRecord(a) == 1) {
            a.events->ShowLiveRecord(s.liveRecord);
            a.events->ShowGraphs();
        }
    } while (s.running == 1);
    // True only when no failure was counted during the whole loop.
    return a.dev.failures == failuresBefore;
}

// Decimal places to show, e.g. 5000 gives 0, 50 gives 1, 0.5 gives 2.
int CyclePrecision(double frequency) {
    if (frequency > 1000.0) return 0;
    if (frequency > 1.0) return 1;
    return 2;
}

bool GetCycleTime(App& a) {
    SessionState& s = a.s;
    FillTxBuf(a, ORDER_CYCLE_TIME, 0, 0);
    const bool answered = DataExchange(a, kHeaderSize) == 1;
    if (answered) {
        const int32_t count = Le32(s.rxBuffer + kHeaderSize);
        const int32_t time = Le32(s.rxBuffer + kHeaderSize + 4);
        // A time of 0 would divide by zero: show 0 instead.
        s.cycleFrequency = time != 0 ? count / (time * 0.01) : 0.0;
    } else {
        s.cycleFrequency = 0.0;
    }
    a.events->CycleTimeMeasured(s.cycleFrequency);
    return answered;
}

}  // namespace lq
