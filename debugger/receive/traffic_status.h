#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QFontMetrics;
namespace korvex {
class CanLink;
struct AdapterState;
}  // namespace korvex

// The link-state lamp of the status bar.
enum class TLampState { Green, Yellow, Red };

// The link's five counters as read at one refresh.
struct TTrafficCounters {
    uint64_t RxMsgs = 0;
    uint64_t TxMsgs = 0;
    uint64_t RxBytes = 0;
    uint64_t TxBytes = 0;
    uint64_t RxErrors = 0;
};

TTrafficCounters ReadTrafficCounters(const korvex::CanLink& link);

// What one refresh shows: panel 1's text, the lamp of panel 2 and panel 3's text.
struct TStatusPanels {
    QString CountersText;
    TLampState Lamp = TLampState::Green;
    QString StateText;
};

// "RxMsgs:%d, TxMsgs:%d, RxBytes:%d, TxBytes:%d", each the signed value of its low 32 bits.
QString TrafficCountersText(const TTrafficCounters& counters);
// The longest counters text there can be, in that font.
QStringList LongestCountersTexts(const QFontMetrics& metrics);
// "正常", "数据包丢失" or "接收数据超时，请检查设置".
QString LampStateText(TLampState state);

// What the adapter reports of its controller, over what the counters say: bus off red, error
// passive and overruns yellow, and a frame the adapter refused to send yellow for the refresh
// that first sees it (lastRefused: the count seen before; updated).
void ApplyAdapterState(const korvex::AdapterState& state, uint64_t& lastRefused,
                       TStatusPanels& panels);

// The status bar's logic, stepped once per 100 ms refresh. A new receive error shows yellow for
// one refresh; more than ten unanswered remote requests held for more than 50 refreshes show red.
class TTrafficStatus {
public:
    TStatusPanels Refresh(const TTrafficCounters& counters, int pendingRemoteCount);

    int NoReplyTicks() const { return noReplyTicks_; }
    // Follows the error counter upwards only: clearing the counters does not reset it.
    int32_t LastRxErrors() const { return lastRxErrors_; }

private:
    int noReplyTicks_ = 0;
    int32_t lastRxErrors_ = 0;
};
