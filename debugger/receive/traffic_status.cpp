/*
 * Turns the link's counters into panel 1's text and the lamp state and word for panels 2 and 3.
 * TTrafficStatus::Refresh runs once per status refresh and keeps two values across calls: a run of
 * refreshes with many unanswered remote frames, and the last receive-error count seen. From these
 * it picks green, yellow or red. ApplyAdapterState then lets the adapter's own report override
 * that pick, and it updates the caller's stored count of refused sends.
 */
#include "traffic_status.h"

#include <QFontMetrics>
#include <climits>

#include "can_link.h"
#include "status_panel.h"

namespace {

// Keeps the low 32 bits and reads them as signed, so counts from 2^31 on show as negative; 2^31
// itself shows as -2147483648.
int32_t Low32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

QString CountersText(const QString& rxMsgs, const QString& txMsgs, const QString& rxBytes,
                     const QString& txBytes) {
    return QStringLiteral("RxMsgs:%1, TxMsgs:%2, RxBytes:%3, TxBytes:%4")
        .arg(rxMsgs, txMsgs, rxBytes, txBytes);
}

}  // namespace

TTrafficCounters ReadTrafficCounters(const korvex::CanLink& link) {
    return TTrafficCounters{link.RxMsgs(), link.TxMsgs(), link.RxBytes(), link.TxBytes(),
                            link.RxErrors()};
}

QString TrafficCountersText(const TTrafficCounters& counters) {
    return CountersText(
        QString::number(Low32(counters.RxMsgs)), QString::number(Low32(counters.TxMsgs)),
        QString::number(Low32(counters.RxBytes)), QString::number(Low32(counters.TxBytes)));
}

QStringList LongestCountersTexts(const QFontMetrics& metrics) {
    // A sign and ten digits: the low 32 bits, signed.
    const QString value = QLatin1Char('-') + QString(10, WidestDigit(metrics));
    return {CountersText(value, value, value, value)};
}

QString LampStateText(TLampState state) {
    switch (state) {
        case TLampState::Yellow:
            return QStringLiteral("数据包丢失");
        case TLampState::Red:
            return QStringLiteral("接收数据超时，请检查设置");
        case TLampState::Green:
            break;
    }
    return QStringLiteral("正常");
}

void ApplyAdapterState(const korvex::AdapterState& state, uint64_t& lastRefused,
                       TStatusPanels& panels) {
    // A refusal is new only if the adapter's total grew since the last call. lastRefused is
    // updated every call, so one rise turns the lamp yellow for a single refresh.
    const bool newRefusal = state.refusedSends > lastRefused;
    lastRefused = state.refusedSends;
    // Bus off overrides everything, even a red lamp from the counters. The remaining cases apply
    // only when the lamp is not red, in this order: refused send, error passive, overrun.
    if (state.known && state.busOff) {
        panels.Lamp = TLampState::Red;
        panels.StateText = QStringLiteral("总线关闭");
    } else if (panels.Lamp == TLampState::Red) {
        // The counters' red stays: nothing the adapter says here is worse.
    } else if (newRefusal) {
        panels.Lamp = TLampState::Yellow;
        panels.StateText =
            QStringLiteral("适配器拒绝发送 ") + QString::fromStdString(state.lastRefused);
    } else if (state.known && state.errorPassive) {
        panels.Lamp = TLampState::Yellow;
        panels.StateText = QStringLiteral("错误被动");
    } else if (state.known && state.overrun) {
        panels.Lamp = TLampState::Yellow;
        panels.StateText = LampStateText(TLampState::Yellow);
    }
}

TStatusPanels TTrafficStatus::Refresh(const TTrafficCounters& counters, int pendingRemoteCount) {
    // More than 10 pending remote frames adds one refresh to the run, and INT_MAX caps it against
    // overflow; any refresh with 10 or fewer ends the run.
    if (pendingRemoteCount > 10) {
        if (noReplyTicks_ < INT_MAX) ++noReplyTicks_;
    } else {
        noReplyTicks_ = 0;
    }

    TLampState lamp = TLampState::Green;
    const int32_t rxErrors = Low32(counters.RxErrors);
    // Wrapping difference: the comparison stays right when the low 32 bits pass 2^31.
    const auto newErrors = static_cast<int32_t>(static_cast<uint32_t>(rxErrors) -
                                                static_cast<uint32_t>(lastRxErrors_));
    // New receive errors give yellow for this refresh and take precedence over red. lastRxErrors_
    // moves only when errors rise. Red needs a run over 50, which is reached on the 51st refresh
    // in a row with pendingRemoteCount of 11 or more.
    if (newErrors > 0) {
        lastRxErrors_ = rxErrors;
        lamp = TLampState::Yellow;
    } else if (noReplyTicks_ > 50) {
        lamp = TLampState::Red;
    }
    return TStatusPanels{TrafficCountersText(counters), lamp, LampStateText(lamp)};
}
