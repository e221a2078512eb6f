#include "send_engine.h"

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
    return {};
}

QString TSendEngine::OnTimerSendMessage(TSendPage& page, bool autoSend,
                                        const QString& intervalText) {
    if (!Pausing) return SendTheMessage(page, autoSend);
    if (PauseTicks != 0) {
        --PauseTicks;
        return {};
    }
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
                return {};
            }
            page.SendRow(row);
        }
        if (!CheckTxRecordIndex(row, page.RowCount())) continue;
        if (autoSend) {
            Pausing = true;
            return ResetTimerElspe(page);
        }
        Pausing = false;
        running_ = false;
        return {};
    }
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

int RunDueTicks(TTickClock& clock, const std::function<int64_t()>& nowUs,
                const std::function<bool()>& tick, int64_t budgetUs) {
    const int64_t begin = nowUs();
    const int due = clock.Due(begin);
    int ran = 0;
    while (ran < due) {
        clock.Ran(1);
        ++ran;
        if (!tick()) break;
        if (nowUs() - begin >= budgetUs) break;
    }
    return ran;
}

int64_t MonotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
