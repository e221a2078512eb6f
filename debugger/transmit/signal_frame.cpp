/*
 * Turns a database message's signals into frame bytes. CheckSignalText encodes a typed value
 * through the dbc codec and picks the text to show for it; StartValueText uses it to choose a
 * page's first value. TSignalFrame::Build writes each present signal from its typed value or
 * generator, level by level of multiplexor depth, then places checksums over the finished bytes.
 * Advance moves the generators after a frame went out. Detached and KeepPositions let the sending
 * thread hold its own copy and carry generator positions across redefinitions.
 */
#include "signal_frame.h"

#include <algorithm>
#include <cmath>

#include "codec.h"

namespace dbc = korvex::dbc;
namespace tx = korvex::tx;

namespace {

QString Qt8(const std::string& text) { return QString::fromStdString(text); }

bool Unscaled(const dbc::Signal& signal) {
    return signal.valueType == dbc::ValueType::kInteger && signal.factor == 1 && signal.offset == 0;
}

// The value as it is sent: an unscaled integer exactly, all 64 bits of it.
QString ShownValue(const dbc::Signal& signal, uint64_t bits) {
    // Shown as raw text because a double holds integers exactly only up to 2^53.
    if (Unscaled(signal)) return Qt8(dbc::FormatRaw(signal, bits));
    return Qt8(dbc::FormatPhysical(signal, dbc::ToPhysical(signal, bits)));
}

// How many multiplexors lie above the signal (0: in every frame).
size_t Depth(const dbc::Message& message, size_t index) {
    size_t depth = 0;
    int up = message.signalList[index].multiplexorIndex;
    while (up >= 0 && static_cast<size_t>(up) < message.signalList.size() &&
           depth <= message.signalList.size()) {
        ++depth;
        up = message.signalList[static_cast<size_t>(up)].multiplexorIndex;
    }
    return depth;
}

}  // namespace

TSignalInput CheckSignalText(const dbc::Signal& signal, const QString& text) {
    const std::string typed = text.trimmed().toStdString();
    const dbc::Encoded encoded = dbc::EncodeText(signal, typed);
    TSignalInput input;
    input.Ok = encoded.ok;
    input.Bits = encoded.bits;
    if (!encoded.ok) {
        input.Reason = Qt8(encoded.reason);
        return input;
    }
    const std::string* picked = dbc::ValueText(signal, encoded.bits);
    // A value-table text typed exactly as the table has it is shown as typed and never counts as
    // rounded.
    if (picked != nullptr && *picked == typed) {
        input.Shown = Qt8(typed);
        return input;
    }
    input.Shown = ShownValue(signal, encoded.bits);
    if (signal.valueType == dbc::ValueType::kInteger && !Unscaled(signal)) {
        const double sent = dbc::ToPhysical(signal, encoded.bits);
        const double asked = text.trimmed().toDouble();
        // Far below a step: what a double cannot tell apart is not rounding.
        input.Rounded = std::fabs(sent - asked) > std::fabs(signal.factor) * 1e-6;
    }
    return input;
}

QString StartValueText(const dbc::Signal& signal) {
    if (signal.startValue && std::isfinite(*signal.startValue)) {
        double raw = *signal.startValue;
        // GenSigStartValue is read as a raw value, rounded for integer signals, then made
        // physical. 17 significant digits let the text read back as the same double.
        if (signal.valueType == dbc::ValueType::kInteger) raw = std::round(raw);
        const QString text = QString::number(raw * signal.factor + signal.offset, 'g', 17);
        const TSignalInput input = CheckSignalText(signal, text);
        if (input.Ok) return input.Shown;
    }
    double start = 0;
    if (dbc::HasRange(signal)) start = std::clamp(start, signal.minimum, signal.maximum);
    TSignalInput input = CheckSignalText(signal, QString::number(start, 'g', 17));
    if (input.Ok) return input.Shown;
    // 0 is no step of the scaling: the smallest value that is.
    input = CheckSignalText(signal, QString::number(signal.offset, 'g', 17));
    return input.Ok ? input.Shown : QString();
}

bool TSignalFrame::Build(std::vector<uint8_t>* data, std::vector<bool>* active,
                         QString* why) const {
    const dbc::Message* message = message_;
    active->assign(Rows.size(), message == nullptr);
    if (message == nullptr) {
        *why = QStringLiteral("报文不在已加载的数据库中");
        return false;
    }
    const size_t count = message->signalList.size();
    // Every byte starts at 0, so a signal that is absent or refused leaves its bits cleared.
    data->assign(message->size, 0);
    std::vector<size_t> depth(count);
    size_t deepest = 0;
    for (size_t i = 0; i < count; ++i) deepest = std::max(deepest, depth[i] = Depth(*message, i));
    bool ok = true;
    // Only the first refusal's reason is kept, but filling goes on. Any refusal makes Build return
    // false.
    const auto refuse = [&](size_t i, const QString& reason) {
        if (ok) *why = QStringLiteral("%1: %2").arg(Rows[i].Name, reason);
        ok = false;
    };
    std::vector<size_t> checksums;
    // Switches before what they select, so each signal's presence follows the values above it.
    for (size_t level = 0; level <= deepest; ++level) {
        for (size_t i = 0; i < count; ++i) {
            // Presence is decoded from the bytes written so far, so a multiplexed signal is
            // present only when the switches at lower levels already hold its value. Rows is read
            // by the signal's index in signalList.
            if (depth[i] != level || !dbc::DecodeSignal(*message, i, *data).present) continue;
            (*active)[i] = true;
            const dbc::Signal& signal = message->signalList[i];
            const TSignalFrameRow& row = Rows[i];
            if (!row.GeneratorRefusal.isEmpty()) {
                refuse(i, row.GeneratorRefusal);
                continue;
            }
            const tx::SignalGenerator& generator = row.Generator;
            if (generator.Settings().kind == tx::GeneratorKind::kChecksum) {
                checksums.push_back(i);
                continue;
            }
            if (generator.GivesValue()) {
                const tx::Generated generated = generator.Peek(signal);
                if (!generated.ok) {
                    refuse(i, Qt8(generated.reason));
                    continue;
                }
                dbc::InsertBits(signal, generated.bits, *data);
                continue;
            }
            const TSignalInput input = CheckSignalText(signal, row.Value);
            if (!input.Ok) {
                refuse(i, input.Reason);
                continue;
            }
            dbc::InsertBits(signal, input.Bits, *data);
        }
    }
    // Over the frame as every other signal left it.
    for (const size_t i : checksums) {
        // A checksum whose bits do not fit the message's size is skipped and its bytes stay 0.
        if (!dbc::FitsIn(message->signalList[i], data->size())) continue;
        tx::PlaceChecksum(message->signalList[i], Rows[i].Generator.Settings(), *data);
    }
    return ok;
}

TSignalFrame TSignalFrame::Detached() const {
    TSignalFrame copy = *this;
    // A frame that already owns its message shares that copy with the new frame. Otherwise the
    // message is copied once into shared ownership.
    if (message_ != nullptr && owned_.get() != message_) {
        copy.owned_ = std::make_shared<const dbc::Message>(*message_);
        copy.message_ = copy.owned_.get();
    }
    return copy;
}

void TSignalFrame::Advance(const std::vector<bool>& active) {
    for (size_t i = 0; i < Rows.size() && i < active.size(); ++i) {
        // Only signals present in the sent frame move on, so a multiplexed signal keeps its
        // position while its switch selects another.
        if (active[i]) Rows[i].Generator.Advance();
    }
}

void TSignalFrame::KeepPositions(const TSignalFrame& other) {
    for (TSignalFrameRow& row : Rows) {
        for (const TSignalFrameRow& running : other.Rows) {
            // Rows are matched by name, first match only. When the settings differ, the row keeps
            // its new generator, which starts afresh.
            if (running.Name != row.Name) continue;
            if (running.Generator.Settings() == row.Generator.Settings())
                row.Generator = running.Generator;
            break;
        }
    }
}
