#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture_job.h"
#include "codec.h"
#include "database.h"
#include "frame_log.h"
#include "reader.h"

class TSignalDatabases;

// A signal chosen for export: its message by ID and format, and its place among the message's
// signals.
struct TExportSignal {
    uint32_t Id = 0;
    bool Extended = false;
    int Index = 0;
    bool operator==(const TExportSignal&) const = default;
};

struct TSignalExportResult {
    bool Written = false;
    bool Cancelled = false;
    QString Error;     // why it failed, when neither written nor cancelled
    int64_t Rows = 0;  // frames written, the header not counted
};

// The decoded signals of recorded frames as a CSV file (UTF-8, commas, CR LF): a header
// "time,<Message>.<Signal> [unit],...", then one row per frame that carries at least one of the
// signals: its time in seconds since the first row's frame, to the microsecond, and each signal's
// physical value as the per-ID view shows it, or nothing where the frame does not carry it (another
// message, a frame too short, a multiplexed signal its switch does not select). Received and sent
// frames count alike; notes and remote frames carry no signals.
//
// Made on the user-interface thread from the databases, whose messages it copies: Write may then
// run on another thread while the list changes. Not thread-safe itself.
class TSignalExport {
public:
    // Chosen signals no loaded message has are left out, and so are repeats; the columns follow
    // the order chosen.
    TSignalExport(const TSignalDatabases& databases, std::span<const TExportSignal> chosen);

    size_t ColumnCount() const { return names_.size(); }
    // The header line, CR LF included.
    void AppendHeader(std::string& out) const;
    // The line's row with its time counted from originUs; false, and nothing appended, when the
    // line carries none of the signals.
    bool AppendRow(std::string& out, const TRxLine& line, int64_t originUs);

    // Writes the file: to a temporary file beside path, given the name only when complete, so a
    // cancel or a failure leaves nothing under that name.
    TSignalExportResult Write(const TFrameLogRange& lines, const QString& path,
                              TCaptureJob::Control& control);

private:
    struct TColumn {
        size_t Signal;  // in the message's signals
        size_t Column;  // 0: the first after time
        int Decimals;
    };
    struct TMessage {
        korvex::dbc::Message Definition;
        std::vector<TColumn> Columns;  // by column
        std::vector<korvex::dbc::SignalValue> Values;
    };
    static uint64_t Key(uint32_t id, bool extended) {
        return uint64_t{id} | uint64_t{extended} << 32;
    }

    std::vector<TMessage> messages_;
    std::unordered_map<uint64_t, size_t> index_;
    std::vector<std::string> names_;
};
