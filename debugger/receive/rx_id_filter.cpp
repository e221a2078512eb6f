#include "rx_id_filter.h"

#include <QList>
#include <limits>

namespace {

constexpr uint32_t kStandardMax = 0x7FF;
constexpr uint32_t kExtendedMax = 0x1FFFFFFF;
constexpr int kMaxDigits = 8;

using TRange = std::pair<uint32_t, uint32_t>;

QString Quoted(QStringView text) { return QStringLiteral("“%1”").arg(text.toString()); }

// A hexadecimal ID as written: its value and whether it names an extended frame.
struct TToken {
    uint32_t Value = 0;
    bool Extended = false;
};

std::optional<TToken> ParseToken(QStringView text, QString* error) {
    QStringView digits = text.trimmed();
    if (digits.size() >= 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
        digits = digits.mid(2);
    TToken token;
    if (!digits.isEmpty() && (digits.back() == u'x' || digits.back() == u'X')) {
        token.Extended = true;
        digits.chop(1);
    }
    if (digits.isEmpty()) {
        *error = QStringLiteral("%1缺少ID").arg(Quoted(text.trimmed()));
        return std::nullopt;
    }
    if (digits.size() > kMaxDigits) {
        *error = QStringLiteral("%1超过8位").arg(Quoted(text.trimmed()));
        return std::nullopt;
    }
    uint32_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') digit = u - u'0';
        if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
        if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
        if (digit < 0) {
            *error = QStringLiteral("%1不是十六进制ID").arg(Quoted(text.trimmed()));
            return std::nullopt;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    token.Value = value;
    token.Extended = token.Extended || digits.size() > 3;
    return token;
}

// The ID's range check; the text names the ID in the message.
bool InRange(uint32_t value, bool extended, QStringView text, QString* error) {
    if (!extended && value > kStandardMax) {
        *error = QStringLiteral("%1超出标准帧范围 000-7FF").arg(Quoted(text.trimmed()));
        return false;
    }
    if (extended && value > kExtendedMax) {
        *error = QStringLiteral("%1超出扩展帧范围 0-1FFFFFFF").arg(Quoted(text.trimmed()));
        return false;
    }
    return true;
}

struct TTerm {
    bool Exclude = false;
    bool Extended = false;
    uint32_t First = 0;
    uint32_t Last = 0;
};

// Sorted and joined where ranges overlap or touch.
std::vector<TRange> Merged(std::vector<TRange> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<TRange> merged;
    for (const TRange& range : ranges) {
        if (!merged.empty() && (merged.back().second == std::numeric_limits<uint32_t>::max() ||
                                range.first <= merged.back().second + 1)) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// keep less cut; both sorted and disjoint.
std::vector<TRange> Without(const std::vector<TRange>& keep, const std::vector<TRange>& cut) {
    std::vector<TRange> result;
    for (TRange range : keep) {
        bool left = true;
        for (const TRange& hole : cut) {
            if (hole.second < range.first || hole.first > range.second) continue;
            if (hole.first > range.first) result.emplace_back(range.first, hole.first - 1);
            if (hole.second >= range.second) {
                left = false;
                break;
            }
            range.first = hole.second + 1;
        }
        if (left) result.push_back(range);
    }
    return result;
}

}  // namespace

struct TRxIdFilterBuilder {
    static TRxIdFilter Build(const std::vector<TTerm>& terms) {
        TRxIdFilter filter;
        if (terms.empty()) return filter;
        filter.all_ = false;
        const bool anyShown = std::any_of(terms.begin(), terms.end(),
                                          [](const TTerm& term) { return !term.Exclude; });
        filter.standardAbove_ = !anyShown;
        if (!anyShown) filter.standard_.set();
        std::vector<TRange> shown;
        std::vector<TRange> hidden;
        if (!anyShown) shown.emplace_back(0, std::numeric_limits<uint32_t>::max());
        // Shown terms first, so that an exclusion wins wherever it is written.
        for (bool exclude : {false, true}) {
            for (const TTerm& term : terms) {
                if (term.Exclude != exclude) continue;
                if (term.Extended) {
                    (exclude ? hidden : shown).emplace_back(term.First, term.Last);
                } else {
                    for (uint32_t id = term.First; id <= term.Last; ++id)
                        filter.standard_[id] = !exclude;
                }
            }
        }
        filter.extended_ = Without(Merged(std::move(shown)), Merged(std::move(hidden)));
        return filter;
    }
};

TRxIdParse ParseRxId(QStringView text) {
    TRxIdParse result;
    const std::optional<TToken> token = ParseToken(text, &result.Error);
    if (token && InRange(token->Value, token->Extended, text, &result.Error))
        result.Id = TRxId{token->Value, token->Extended};
    return result;
}

TRxIdFilterParse ParseRxIdFilter(QStringView text) {
    TRxIdFilterParse result;
    std::vector<TTerm> terms;
    QString normal = text.toString();
    normal.replace(u'，', u',').replace(u'！', u'!');
    for (QStringView part : QStringView(normal).split(u',')) {
        QStringView term = part.trimmed();
        if (term.isEmpty()) continue;
        result.ErrorAt = term.data() - QStringView(normal).data();
        TTerm parsed;
        if (term.startsWith(u'!')) {
            parsed.Exclude = true;
            term = term.mid(1).trimmed();
        }
        const qsizetype dash = term.indexOf(u'-');
        const QStringView firstText = dash < 0 ? term : term.left(dash);
        const QStringView lastText = dash < 0 ? term : term.mid(dash + 1);
        if (dash >= 0 && lastText.contains(u'-')) {
            result.Error = QStringLiteral("%1不是ID范围").arg(Quoted(part.trimmed()));
            return result;
        }
        if (firstText.trimmed().isEmpty() || lastText.trimmed().isEmpty()) {
            result.Error = QStringLiteral("%1缺少ID").arg(Quoted(part.trimmed()));
            return result;
        }
        const std::optional<TToken> first = ParseToken(firstText, &result.Error);
        if (!first) return result;
        const std::optional<TToken> last = ParseToken(lastText, &result.Error);
        if (!last) return result;
        parsed.Extended = first->Extended || last->Extended;
        if (!InRange(first->Value, parsed.Extended, firstText, &result.Error) ||
            !InRange(last->Value, parsed.Extended, lastText, &result.Error))
            return result;
        parsed.First = std::min(first->Value, last->Value);
        parsed.Last = std::max(first->Value, last->Value);
        terms.push_back(parsed);
    }
    result.Filter = TRxIdFilterBuilder::Build(terms);
    result.ErrorAt = -1;
    return result;
}

TRxIdFilterParse TRxFilterTyping::Take(QStringView text) {
    // Enough for any term typed key by key, with room for the texts before it.
    constexpr size_t kKept = 64;
    TRxIdFilterParse parse = ParseRxIdFilter(text);
    if (parse.Filter) {
        filter_ = *parse.Filter;
        if (valid_.back().Text != text) {
            if (valid_.size() == kKept) valid_.erase(valid_.begin());
            valid_.push_back({text.toString(), filter_});
        }
        return parse;
    }
    filter_ = valid_.front().Filter;
    for (auto it = valid_.rbegin(); it != valid_.rend(); ++it) {
        const bool typedIntoWrongTerm =
            text.startsWith(it->Text) && it->Text.size() > parse.ErrorAt;
        if (!typedIntoWrongTerm) {
            filter_ = it->Filter;
            break;
        }
    }
    return parse;
}
