#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "rx_line.h"

// One identifier as the filter and the search take it: hexadecimal digits, "0x" in front allowed,
// case and surrounding blanks do not matter. One to three digits are a standard ID (000-7FF); four
// to eight digits, or any digits followed by "x", an extended one (0-1FFFFFFF). Four to seven
// digits count as extended because a standard ID never needs more than three.
struct TRxId {
    uint32_t Id = 0;
    bool Extended = false;

    bool operator==(const TRxId&) const = default;
};

struct TRxIdParse {
    std::optional<TRxId> Id;
    QString Error;  // why the text is no ID, short enough for a tool tip
};
TRxIdParse ParseRxId(QStringView text);

// Which frames of the log are shown, from an ID expression: IDs and ranges ("100-1FF", both ends
// of one format; an extended end makes the range extended, "100-1FFx"; a reversed range is taken
// as written the right way round), "!" in front excludes, terms are separated by commas. Shown
// are the frames any plain term names, or every frame when there is none, less those any "!"
// term names: "100-1FF, !123, 18FF50E5". Empty terms are skipped, so text without terms shows
// everything. A full-width comma or "!" counts like the ASCII one (Chinese input methods type
// them). Note lines are always shown. A standard frame has Fmt 0, any other Fmt is extended, as
// the line's format word says; IDs beyond their format's range (a record can hold them) are shown
// only by an expression of exclusions alone.
class TRxIdFilter {
public:
    // Shows every line.
    TRxIdFilter() = default;

    bool IsAll() const { return all_; }
    bool Shows(const TRxLine& line) const { return line.IsNote() || ShowsFrame(line.Msg); }
    bool ShowsFrame(const CAN_msg& msg) const;

    bool operator==(const TRxIdFilter&) const = default;

private:
    friend struct TRxIdFilterBuilder;

    bool all_ = true;
    std::bitset<2048> standard_;
    bool standardAbove_ = true;  // standard IDs above 0x7FF
    // Sorted, disjoint, inclusive.
    std::vector<std::pair<uint32_t, uint32_t>> extended_;
};

struct TRxIdFilterParse {
    std::optional<TRxIdFilter> Filter;
    QString Error;           // why the text does not parse, short enough for a tool tip
    qsizetype ErrorAt = -1;  // where the term that does not parse begins in the text
};
TRxIdFilterParse ParseRxIdFilter(QStringView text);

// The filter a view applies while its field is typed in, key by key. Text that parses is applied
// as it stands. While the text does not parse, the last valid filter stays, though not one of
// the text typed so far into the wrong term: "1O8, 155" typed must not leave the view on "1",
// which shows nothing. So it is the filter of the latest valid text that is not the field's text
// cut off inside that term: the one before the term was begun, or one edited elsewhere.
class TRxFilterTyping {
public:
    // The field's text now; returns its parse, whose error says why text does not parse.
    TRxIdFilterParse Take(QStringView text);
    // What the view shows.
    const TRxIdFilter& Filter() const { return filter_; }

private:
    struct TValid {
        QString Text;
        TRxIdFilter Filter;
    };
    // Latest last; the empty field shows everything.
    std::vector<TValid> valid_{TValid{}};
    TRxIdFilter filter_;
};

inline bool TRxIdFilter::ShowsFrame(const CAN_msg& msg) const {
    if (all_) return true;
    if (msg.Fmt == 0) return msg.ID < standard_.size() ? standard_[msg.ID] : standardAbove_;
    const auto after = std::upper_bound(
        extended_.begin(), extended_.end(), msg.ID,
        [](uint32_t id, const std::pair<uint32_t, uint32_t>& range) { return id < range.first; });
    return after != extended_.begin() && msg.ID <= std::prev(after)->second;
}
