#include "send_engine.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

std::optional<int> WholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QString NotAWholeNumber(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

}  // namespace

QString TSendEngine::ResetTimerElspe(TSendPage& page) {
    for (int row = 0; row < page.RowCount(); ++row) {
        const QString delay = page.RowDelay(row);
        const std::optional<int> ticks = WholeNumber(delay);
        if (!ticks) return NotAWholeNumber(delay);
        page.RemainingTicks(row) = *ticks;
    }
    return {};
}

QString TSendEngine::Start(TSendPage& page) {
    QString error = ResetTimerElspe(page);
    if (error.isEmpty()) running_ = true;
    return error;
}

QString TSendEngine::SwitchAutoSend(TSendPage& page, bool on, const QString& intervalText) {
    if (QString error = ResetTimerElspe(page); !error.isEmpty()) return error;
    const std::optional<int> interval = WholeNumber(intervalText);
    if (!interval) return NotAWholeNumber(intervalText);
    PauseTicks = *interval;
    running_ = on;
    RecordIndex = 0;
    passHeldBack_ = passWaited_ = false;
    return {};
}

QString TSendEngine::OnTimerSendMessage(TSendPage& page, bool autoSend, const QString& intervalText,
                                        int ticks) {
    sentThisEvent_.assign(static_cast<size_t>(std::max(page.RowCount(), 0)), false);
    QString firstError;
    for (int i = 0; i < ticks && running_; ++i) {
        const QString error = OneTick(page, autoSend, intervalText);
        if (firstError.isEmpty()) firstError = error;
    }
    return firstError;
}

QString TSendEngine::OneTick(TSendPage& page, bool autoSend, const QString& intervalText) {
    if (Pausing) {
        if (PauseTicks != 0) --PauseTicks;
        if (PauseTicks != 0) return {};
        // The pause runs out in this tick, and the next pass starts in it.
        if (QString error = EndPause(intervalText); !error.isEmpty()) return error;
    }
    QString error = SendTheMessage(page, autoSend);
    // With no pause at all, a pass that waited on its delays is followed in the same tick;
    // one that took no tick waits for the next, or it would never end.
    if (error.isEmpty() && running_ && Pausing && PauseTicks == 0 && endedPassWaited_) {
        if (error = EndPause(intervalText); error.isEmpty()) error = SendTheMessage(page, autoSend);
    }
    return error;
}

QString TSendEngine::EndPause(const QString& intervalText) {
    // A bad interval keeps the page in its pause; it goes on once the text is a number again.
    const std::optional<int> interval = WholeNumber(intervalText);
    if (!interval) return NotAWholeNumber(intervalText);
    PauseTicks = *interval;
    Pausing = false;
    return {};
}

QString TSendEngine::SendTheMessage(TSendPage& page, bool autoSend) {
    for (;;) {
        const int row = RecordIndex;
        if (row >= 0 && row < page.RowCount() && page.RowChecked(row)) {
            int& remaining = page.RemainingTicks(row);
            if (remaining != 0) {
                --remaining;
                passWaited_ = true;
                return {};
            }
            if (!SendOnce(page, row)) {
                // Nothing more can be written: the page goes idle, as after a finished pass.
                running_ = false;
                RecordIndex = 0;
                Pausing = false;
                passHeldBack_ = passWaited_ = false;
                return {};
            }
        }
        if (!CheckTxRecordIndex(row, page.RowCount())) continue;
        if (passHeldBack_) ++MissedPeriods;
        endedPassWaited_ = passWaited_;
        passHeldBack_ = passWaited_ = false;
        if (autoSend) {
            Pausing = true;
            return ResetTimerElspe(page);
        }
        Pausing = false;
        running_ = false;
        return {};
    }
}

bool TSendEngine::SendOnce(TSendPage& page, int row) {
    const auto index = static_cast<size_t>(row);
    if (index >= sentThisEvent_.size()) sentThisEvent_.resize(index + 1, false);
    if (sentThisEvent_[index]) {
        passHeldBack_ = true;
        return true;
    }
    sentThisEvent_[index] = true;
    return page.SendRow(row);
}

bool TSendEngine::CheckTxRecordIndex(int row, int rowCount) {
    if (row >= 0 && row + 1 < rowCount) {
        RecordIndex = row + 1;
        return false;
    }
    RecordIndex = 0;
    return true;
}

void TTickClock::Start(int64_t nowUs) {
    startUs_ = nowUs;
    issued_ = 0;
}

int TTickClock::Due(int64_t nowUs) {
    const int64_t elapsed = (nowUs - startUs_) / kTickUs;
    int64_t due = elapsed - issued_;
    if (due > maxBacklog_) {
        issued_ += due - maxBacklog_;
        due = maxBacklog_;
    }
    return due > 0 ? static_cast<int>(due) : 0;
}

QString RunTimerEvent(TSendEngine& engine, TTickClock& clock, TSendPage& page, int64_t nowUs,
                      bool autoSend, const QString& intervalText) {
    const int due = clock.Due(nowUs);
    if (due == 0) return {};
    clock.Ran(due);
    return engine.OnTimerSendMessage(page, autoSend, intervalText, due);
}

int64_t MonotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
