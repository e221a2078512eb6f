/*
 * Turns recorded frames into CSV rows of chosen signals. The constructor resolves each chosen
 * signal to a copy of its message and to a column, grouping the columns by message. AppendRow
 * decodes a frame with that copy and writes one row. Write runs AppendRow over a range, hands the
 * text to a QSaveFile in large pieces, reports progress and stops on cancel.
 */
#include "signal_export.h"

#include <QSaveFile>
#include <algorithm>
#include <charconv>

#include "capture_files.h"
#include "csv_field.h"
#include "signal_databases.h"

namespace dbc = korvex::dbc;

namespace {

// Text is handed to the file in pieces of about this size; cancelling is checked between them.
constexpr std::size_t kFlushBytes = 1024 * 1024;
// Lines between progress and cancel checks while the text stays below kFlushBytes.
constexpr qsizetype kCheckLines = 64 * 1024;

// Seconds with six decimals, exactly: the microseconds are whole.
void AppendSeconds(std::string& out, int64_t us) {
    char text[32];
    char* at = text;
    uint64_t magnitude = static_cast<uint64_t>(us);
    // The magnitude is negated as an unsigned number, which also holds for INT64_MIN; -1500000
    // gives "-1." and then the fraction.
    if (us < 0) {
        *at++ = '-';
        magnitude = ~magnitude + 1;
    }
    at = std::to_chars(at, text + sizeof text, magnitude / 1'000'000).ptr;
    *at++ = '.';
    uint64_t fraction = magnitude % 1'000'000;
    // The six fraction digits are written from the right, so leading zeros stay: 5 microseconds
    // becomes 0.000005.
    for (int i = 5; i >= 0; --i) {
        at[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(text, static_cast<size_t>(at + 6 - text));
}

}  // namespace

TSignalExport::TSignalExport(const TSignalDatabases& databases,
                             std::span<const TExportSignal> chosen) {
    std::vector<TExportSignal> taken;
    for (const TExportSignal& signal : chosen) {
        const TSignalDatabases::TMatch match = databases.Find(signal.Id, signal.Extended);
        // A signal is skipped when no loaded message has its ID and format, when its index is
        // outside that message's signals, or when it was already taken.
        if (!match || signal.Index < 0 ||
            static_cast<size_t>(signal.Index) >= match.Message->signalList.size() ||
            std::find(taken.begin(), taken.end(), signal) != taken.end()) {
            continue;
        }
        taken.push_back(signal);
        const uint64_t key = Key(signal.Id, signal.Extended);
        auto at = index_.find(key);
        if (at == index_.end()) {
            // The message is copied into messages_ once, on its first chosen signal, so later
            // changes of the list do not reach Write.
            at = index_.emplace(key, messages_.size()).first;
            messages_.push_back({*match.Message, {}, {}});
        }
        TMessage& message = messages_[at->second];
        const dbc::Signal& definition =
            message.Definition.signalList[static_cast<size_t>(signal.Index)];
        // The column is the number of names so far, so each message's Columns rise in column
        // order: choosing A.s1, B.s0, A.s2 gives A the columns 0 and 2 and gives B the column 1.
        message.Columns.push_back(
            {static_cast<size_t>(signal.Index), names_.size(), dbc::Decimals(definition)});
        std::string name = message.Definition.name + '.' + definition.name;
        if (!definition.unit.empty()) name += " [" + definition.unit + ']';
        names_.push_back(std::move(name));
    }
}

void TSignalExport::AppendHeader(std::string& out) const {
    out += "time";
    for (const std::string& name : names_) {
        out += ',';
        korvex::capture::csv::AppendField(out, name);
    }
    out += "\r\n";
}

bool TSignalExport::AppendRow(std::string& out, const TRxLine& line, int64_t originUs) {
    if (line.IsNote() || line.Msg.Typ != 0) return false;
    // The key leaves out the direction, so sent and received frames of a message share its
    // columns.
    const auto found = index_.find(Key(line.Msg.ID, line.Msg.Fmt != 0));
    if (found == index_.end()) return false;
    TMessage& message = messages_[found->second];
    const size_t length = std::min<size_t>(line.Msg.Len, sizeof line.Msg.Data);
    dbc::DecodeMessage(message.Definition, std::span(line.Msg.Data, length), &message.Values);
    const bool carries =
        std::any_of(message.Columns.begin(), message.Columns.end(),
                    [&](const TColumn& c) { return message.Values[c.Signal].present; });
    if (!carries) return false;

    AppendSeconds(out, line.TimeUs - originUs);
    size_t next = 0;  // the column the text has reached
    char cell[dbc::kPhysicalTextMax];
    for (const TColumn& column : message.Columns) {
        const dbc::SignalValue& value = message.Values[column.Signal];
        if (!value.present) continue;
        // Commas are added up to the column before each present value, and the remaining ones
        // after the last value: with 3 columns and only column 1 present, this gives 2 commas, the
        // value, then 1 comma, as in "t,,v,".
        out.append(column.Column - next + 1, ',');
        const dbc::Signal& signal = message.Definition.signalList[column.Signal];
        out.append(cell, dbc::FormatPhysical(signal, value.physical, column.Decimals, cell));
        next = column.Column + 1;
    }
    out.append(names_.size() - next, ',');
    out += "\r\n";
    return true;
}

TSignalExportResult TSignalExport::Write(const TFrameLogRange& lines, const QString& path,
                                         TCaptureJob::Control& control) {
    TSignalExportResult result;
    control.Total.store(lines.Count());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    std::string text;
    text.reserve(kFlushBytes + 64 * 1024);

    AppendHeader(text);
    bool started = false;
    int64_t originUs = 0;
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const TRxLine& line = lines.Line(i);
        // Until a row is written, the origin follows each line, so it ends at the time of the
        // first frame that makes a row.
        if (!started) originUs = line.TimeUs;
        if (AppendRow(text, line, originUs)) {
            started = true;
            ++result.Rows;
        }
        // Lines that carry no signal write nothing, yet take time: progress goes by lines too.
        if (text.size() >= kFlushBytes || (i + 1) % kCheckLines == 0) {
            if (text.size() >= kFlushBytes && !WriteOut(file, text)) break;
            control.Advance(i + 1);
            if (control.Cancelled.load()) break;
        }
    }
    if (control.Cancelled.load()) {
        file.cancelWriting();
        result.Cancelled = true;
        return result;
    }
    WriteOut(file, text);
    // A failed write above makes commit fail too, with the reason.
    if (!file.commit()) {
        result.Error = file.errorString();
        return result;
    }
    // Progress ends at the full count, because the last lines may come after the last check.
    control.Advance(lines.Count());
    result.Written = true;
    return result;
}
