#include "cycle_check.h"

#include <cmath>

#include "rx_id_stats.h"

QString CycleText(const TCycleStatus& status) {
    const QString cycle = QString::number(status.CycleMs);
    const QString period = QString::number(status.PeriodMs, 'f', 1);
    switch (status.State) {
        case TCycleState::kNotChecked:
            return {};
        case TCycleState::kMeasuring:
            return QStringLiteral("周期 %1 ms：测量中").arg(cycle);
        case TCycleState::kOk:
            return QStringLiteral("周期正常：%1 ms（应为 %2 ms）").arg(period, cycle);
        case TCycleState::kOff: {
            const double percent = (status.PeriodMs / status.CycleMs - 1) * 100;
            return QStringLiteral("周期异常：%1 ms，应为 %2 ms（%3%4%）")
                .arg(period, cycle, percent > 0 ? QStringLiteral("+") : QString())
                .arg(QString::number(percent, 'f', 0));
        }
        case TCycleState::kMissing:
            return QStringLiteral("报文丢失：已 %1 s 未收到（周期 %2 ms）")
                .arg(QString::number(static_cast<double>(status.SilentUs) / 1e6, 'f', 1), cycle);
    }
    return {};
}

// The same bound as the per-ID view's silence: below it a burst's gap is no silence.
bool TCycleCheck::Silent(int64_t silentUs, int cycleMs) {
    return silentUs > int64_t{3} * cycleMs * 1000 && silentUs > kMinSilenceUs;
}

void TCycleCheck::Take(int64_t timeUs, int cycleMs) {
    if (count_ > 0 && (timeUs < Newest() || Silent(timeUs - Newest(), cycleMs))) count_ = 0;
    times_[next_] = timeUs;
    next_ = (next_ + 1) % (kWindow + 1);
    if (count_ < kWindow + 1) ++count_;
}

TCycleStatus TCycleCheck::Status(int64_t nowUs, int cycleMs, int64_t sinceUs) const {
    TCycleStatus status;
    status.CycleMs = cycleMs;
    if (cycleMs <= 0) return status;
    status.State = TCycleState::kMeasuring;
    if (count_ == 0) return status;
    // The times kept from sinceUs on.
    int count = 0;
    while (count < count_ && Back(count) >= sinceUs) ++count;
    status.SilentUs = nowUs - (count > 0 ? Newest() : sinceUs);
    if (Silent(status.SilentUs, cycleMs)) {
        status.State = TCycleState::kMissing;
        return status;
    }
    const int periods = count - 1;
    if (periods <= 0) return status;
    const int64_t spanUs = Newest() - Back(count - 1);
    status.PeriodMs = static_cast<double>(spanUs) / periods / 1000.0;
    if (periods < kWindow && spanUs < kJudgeSpanUs) return status;
    const bool off = std::abs(status.PeriodMs - cycleMs) > kTolerance * cycleMs;
    status.State = off ? TCycleState::kOff : TCycleState::kOk;
    return status;
}
