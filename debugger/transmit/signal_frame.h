#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "database.h"
#include "signal_generators.h"

// What a typed text gives for a signal: the bits to send, the text to show for them (the value
// as it is sent, after rounding to the signal's step, or the value-table text picked), or why
// the text is refused.
struct TSignalInput {
    bool Ok = false;
    uint64_t Bits = 0;
    QString Shown;
    QString Reason;
    // The typed number is not a step of the signal's scaling: what is sent differs from it.
    bool Rounded = false;
};
TSignalInput CheckSignalText(const korvex::dbc::Signal& signal, const QString& text);

// The text a signal starts with on a new page: its GenSigStartValue where the database has one,
// else physical 0 brought into the signal's range.
QString StartValueText(const korvex::dbc::Signal& signal);

// One signal of a frame made from a database message: its typed value, or the generator that
// gives what it sends, and why its generator's settings were refused.
struct TSignalFrameRow {
    QString Name;
    QString Value;
    QString GeneratorRefusal;
    korvex::tx::SignalGenerator Generator;
};

// The frame of a page made from a database message, built from its rows at each send: the
// signals in multiplexor order, checksums last. The page's table builds it in place over the
// loaded message; the sending thread walks a detached copy that owns its message, so that the
// databases may change beside it.
class TSignalFrame {
public:
    TSignalFrame() = default;
    // message may be nullptr (its database is not loaded): nothing can be built.
    explicit TSignalFrame(const korvex::dbc::Message* message) : message_(message) {}

    const korvex::dbc::Message* Message() const { return message_; }
    // The same frame owning a copy of its message.
    TSignalFrame Detached() const;

    std::vector<TSignalFrameRow> Rows;

    // The frame's data bytes (the message's size) from the rows, without moving on; active[i]:
    // row i's signal is in the frame. False, with the reason, when there is no message or a value
    // of a signal in the frame is refused.
    bool Build(std::vector<uint8_t>* data, std::vector<bool>* active, QString* why) const;
    // The frame was sent: the generators of the signals it held move on.
    void Advance(const std::vector<bool>& active);
    // Each row whose generator has the same settings as the same-named row of other takes where
    // other's stands: a changed definition goes on counting where the running one was.
    void KeepPositions(const TSignalFrame& other);

private:
    const korvex::dbc::Message* message_ = nullptr;
    std::shared_ptr<const korvex::dbc::Message> owned_;
};
