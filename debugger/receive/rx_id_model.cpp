#include "rx_id_model.h"

#include <QBrush>
#include <QByteArray>
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kCaptions[TRxIdModel::kColumnCount] = {
    "Fmt",   "ID",        "Name",    "Dir",       "Typ",       "Len",   "Data", "Raw",
    "Count", "Period ms", "Mean ms", "Jitter ms", "Last seen", "State", "Time"};

QString PortClosedStateText() { return QStringLiteral("端口已关闭"); }

QString Milliseconds(double us) { return QString::number(us / 1000.0, 'f', 1); }

QString IdText(const TRxIdKey& key) {
    return QStringLiteral("0x%1").arg(key.Id, key.Extended ? 8 : 3, 16, QLatin1Char('0'));
}

QString DataText(const TRxIdEntry& entry) {
    if (entry.Typ != 0) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    QString text;
    text.reserve(entry.DataLen * 3);
    for (int i = 0; i < entry.DataLen; ++i) {
        if (i > 0) text.append(QLatin1Char(' '));
        text.append(QLatin1Char(kHex[entry.Data[static_cast<std::size_t>(i)] >> 4]));
        text.append(QLatin1Char(kHex[entry.Data[static_cast<std::size_t>(i)] & 0xF]));
    }
    return text;
}

bool IsFading(const TRxIdEntry& entry, int64_t nowUs) {
    for (int i = 0; i < entry.DataLen; ++i) {
        if (entry.ByteFade(i, nowUs) > 0) return true;
    }
    return false;
}

bool IsNumberColumn(int column) {
    return column == TRxIdModel::kLen ||
           (column >= TRxIdModel::kCount && column <= TRxIdModel::kSince);
}

}  // namespace

TRxIdModel::TRxIdModel(QObject* parent) : QAbstractItemModel(parent) {}

QString TRxIdModel::DurationText(int64_t us) {
    if (us < 0) us = 0;
    if (us < 1'000'000) return QStringLiteral("%1 ms").arg(us / 1000);
    if (us < 60'000'000)
        return QStringLiteral("%1 s").arg(static_cast<double>(us) / 1e6, 0, 'f', 1);
    const int64_t seconds = us / 1'000'000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

void TRxIdModel::Feed(std::span<const TRxLine> block) {
    stats_.Feed(block);
    FollowDetails();
    const TRxIdStats::TChanges changes = stats_.TakeChanges();
    const int count = static_cast<int>(stats_.Count());
    if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        shownState_.resize(static_cast<std::size_t>(count), 0);
        expanded_.resize(static_cast<std::size_t>(count), 0);
        children_.resize(static_cast<std::size_t>(count), 0);
        for (int row = rows_; row < count; ++row)
            children_[static_cast<std::size_t>(row)] = SignalCount(row);
        rows_ = count;
        endInsertRows();
    }
    std::vector<qsizetype> changed;
    for (qsizetype row : changes.Changed) {
        if (row < changes.NewFrom) changed.push_back(row);
    }
    // A frame never changes the key columns (format, ID, name, direction): left out, a view
    // sorted by them (the ID, at start) need not check the changed rows' order at every feed.
    static_assert(kTyp == kDir + 1 && kFmt < kDir && kId < kDir && kName < kDir);
    EmitRows(changed, kTyp, kColumnCount - 1);
    if (details_ != nullptr) {
        for (qsizetype row : changed) UpdateChildren(static_cast<int>(row));
    }
}

int TRxIdModel::SignalCount(int row) const {
    return details_ != nullptr ? details_->SignalCount(stats_.Entry(row)) : 0;
}

void TRxIdModel::SetDetails(const TRxIdDetails* details) {
    beginResetModel();
    details_ = details;
    detailsGeneration_ = details != nullptr ? details->Generation() : 0;
    std::fill(expanded_.begin(), expanded_.end(), 0);
    for (int row = 0; row < rows_; ++row)
        children_[static_cast<std::size_t>(row)] = SignalCount(row);
    endResetModel();
}

void TRxIdModel::FollowDetails() {
    if (details_ != nullptr && details_->Generation() != detailsGeneration_) SetDetails(details_);
}

void TRxIdModel::SetExpanded(int row, bool expanded) {
    if (row >= 0 && row < rows_) expanded_[static_cast<std::size_t>(row)] = expanded;
}

void TRxIdModel::UpdateChildren(int row) {
    const auto at = static_cast<std::size_t>(row);
    const int count = SignalCount(row);
    int& shown = children_[at];
    const QModelIndex parent = index(row, 0);
    // A multiplexed message's signals follow the switch: the rows at the end come and go.
    if (count > shown) {
        beginInsertRows(parent, shown, count - 1);
        shown = count;
        endInsertRows();
    } else if (count < shown) {
        beginRemoveRows(parent, count, shown - 1);
        shown = count;
        endRemoveRows();
    }
    if (expanded_[at] && shown > 0)
        emit dataChanged(index(0, 0, parent), index(shown - 1, kColumnCount - 1, parent));
}

void TRxIdModel::Tick(int64_t nowUs) {
    nowUs_ = nowUs;
    FollowDetails();
    if (rows_ == 0) return;
    std::vector<qsizetype> flipped;
    std::vector<qsizetype> fading;
    for (int row = 0; row < rows_; ++row) {
        const TRxIdEntry& entry = stats_.Entry(row);
        uint8_t& state = shownState_[static_cast<std::size_t>(row)];
        const uint8_t now = (entry.Silence(nowUs) ? 1 : 0) | (IsFading(entry, nowUs) ? 2 : 0);
        if ((now ^ state) & 1) {
            flipped.push_back(row);
        } else if ((now | state) & 2) {
            // Once more after the fade ends, to take the last of it away.
            fading.push_back(row);
        }
        state = now;
    }
    EmitRows(flipped, 0, kColumnCount - 1);
    EmitRows(fading, kData, kData);
    EmitAllRows(kSince, kState);
}

void TRxIdModel::Clear() {
    beginResetModel();
    stats_.Clear();
    rows_ = 0;
    std::vector<uint8_t>().swap(shownState_);
    std::vector<uint8_t>().swap(expanded_);
    std::vector<int>().swap(children_);
    // The frames the checks counted go with the decoder's own clear.
    restartUs_ = INT64_MIN;
    endResetModel();
}

void TRxIdModel::ResetCounts() {
    stats_.ResetCounts();
    restartUs_ = nowUs_;
    EmitAllRows(kCount, kState);
}

void TRxIdModel::FollowPortState(bool open, int64_t nowUs) {
    // Nothing changes unless the state does, or this is the first opening: rows taken before it
    // (from a file) start their periods afresh too.
    const bool unchanged = open != portClosed_;
    if (unchanged && (!open || openedUs_ != INT64_MIN)) return;
    portClosed_ = !open;
    if (open) {
        openedUs_ = nowUs;
        stats_.RestartPeriods();
    }
    nowUs_ = std::max(nowUs_, nowUs);
    EmitAllRows(0, kColumnCount - 1);
}

void TRxIdModel::SetTimeDisplay(TRxTimeDisplay display, int64_t firstUs) {
    timeDisplay_ = display;
    firstUs_ = firstUs;
    EmitAllRows(kTime, kTime);
}

void TRxIdModel::SetSilentColor(const QColor& color) {
    silentColor_ = color;
    EmitAllRows(0, kColumnCount - 1);
}

void TRxIdModel::EmitRows(const std::vector<qsizetype>& rows, int firstColumn, int lastColumn) {
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
        emit dataChanged(index(static_cast<int>(rows[i]), firstColumn),
                         index(static_cast<int>(rows[end - 1]), lastColumn));
        i = end;
    }
}

void TRxIdModel::EmitAllRows(int firstColumn, int lastColumn) {
    if (rows_ > 0) emit dataChanged(index(0, firstColumn), index(rows_ - 1, lastColumn));
}

QModelIndex TRxIdModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount) return {};
    if (!parent.isValid())
        return row < rows_ ? createIndex(row, column, quintptr{0}) : QModelIndex();
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= rows_ ||
        row >= children_[static_cast<std::size_t>(parent.row())])
        return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TRxIdModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int TRxIdModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return rows_;
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= rows_) return 0;
    return children_[static_cast<std::size_t>(parent.row())];
}

int TRxIdModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QString TRxIdModel::Text(const TRxIdEntry& entry, int column) const {
    switch (column) {
        case kFmt:
            return entry.Key.Extended ? QStringLiteral("Extended") : QStringLiteral("Standard");
        case kId:
            return IdText(entry.Key);
        case kDir:
            return entry.Key.Tx ? QStringLiteral("Tx") : QStringLiteral("Rx");
        case kTyp:
            return entry.Typ == 0 ? QStringLiteral("Data") : QStringLiteral("Remote");
        case kLen:
            return QString::number(entry.Len);
        case kData:
            return DataText(entry);
        case kCount:
            return QString::number(entry.Count);
        case kPeriod:
            return entry.LastPeriodUs >= 0 ? Milliseconds(static_cast<double>(entry.LastPeriodUs))
                                           : QString();
        case kMean: {
            const std::optional<double> mean = entry.MeanPeriodUs();
            return mean ? Milliseconds(*mean) : QString();
        }
        case kJitter: {
            const std::optional<TRxJitter> jitter = entry.Jitter();
            return jitter ? Milliseconds(static_cast<double>(jitter->PeakToPeakUs)) : QString();
        }
        case kSince:
            return DurationText(entry.SinceLastUs(nowUs_));
        case kName:
            return details_ != nullptr ? details_->Name(entry.Key) : QString();
        case kState: {
            if (portClosed_) return PortClosedStateText();
            if (details_ != nullptr) {
                TRxIdDetails::TState state =
                    details_->State(entry.Key, nowUs_, std::max(openedUs_, restartUs_));
                if (!state.Text.isEmpty()) return std::move(state.Text);
            }
            const std::optional<int64_t> silence = entry.Silence(nowUs_);
            return silence ? QStringLiteral("静默 %1").arg(DurationText(*silence)) : QString();
        }
        case kTime: {
            const int64_t previous =
                entry.LastPeriodUs >= 0 ? entry.LastUs - entry.LastPeriodUs : entry.LastUs;
            return FormatRxTime(entry.LastUs, timeDisplay_, {firstUs_, previous});
        }
        default:
            return {};
    }
}

QVariant TRxIdModel::SortValue(const TRxIdEntry& entry, int column) const {
    switch (column) {
        case kFmt:
            return int{entry.Key.Extended};
        case kId:
            return qulonglong{entry.Key.Id} << 1 | qulonglong{entry.Key.Extended};
        case kDir:
            return int{entry.Key.Tx};
        case kTyp:
            return int{entry.Typ};
        case kLen:
            return int{entry.Len};
        case kCount:
            return qulonglong{entry.Count};
        case kPeriod:
            return static_cast<double>(entry.LastPeriodUs);
        case kMean:
            return entry.MeanPeriodUs().value_or(-1.0);
        case kJitter: {
            const std::optional<TRxJitter> jitter = entry.Jitter();
            return jitter ? static_cast<double>(jitter->PeakToPeakUs) : -1.0;
        }
        case kSince:
            return qlonglong{entry.SinceLastUs(nowUs_)};
        case kState:
            return qlonglong{entry.Silence(nowUs_).value_or(-1)};
        case kTime:
            return qlonglong{entry.LastUs};
        default:
            return Text(entry, column);
    }
}

QVariant TRxIdModel::ChildData(const QModelIndex& index, int role) const {
    const auto parentRow = static_cast<qsizetype>(index.internalId() - 1);
    if (details_ == nullptr || parentRow >= rows_) return {};
    const int column = index.column();
    using TColumn = TRxIdDetails::TSignalColumn;
    const TRxIdEntry& entry = stats_.Entry(parentRow);
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case kName:
                    return details_->SignalText(entry, index.row(), TColumn::kName);
                case kData: {
                    // The value table's text beside the value, where the eye is.
                    QString value = details_->SignalText(entry, index.row(), TColumn::kValue);
                    const QString text =
                        details_->SignalText(entry, index.row(), TColumn::kValueText);
                    if (!text.isEmpty()) value += QStringLiteral(" (%1)").arg(text);
                    return value;
                }
                case kRaw:
                    return details_->SignalText(entry, index.row(), TColumn::kRaw);
                default:
                    return {};
            }
        case kSortRole:
            return index.row();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (column == kRaw ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
    }
}

QVariant TRxIdModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() != 0) return ChildData(index, role);
    if (index.row() >= rows_) return {};
    const TRxIdEntry& entry = stats_.Entry(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return Text(entry, column);
        case kSortRole:
            return SortValue(entry, column);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (IsNumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft));
        case Qt::ForegroundRole:
            if (portClosed_) return QBrush(silentColor_);
            if (column == kState && details_ != nullptr &&
                details_->State(entry.Key, nowUs_, std::max(openedUs_, restartUs_)).Fault)
                return QBrush(QColor(220, 40, 40));
            return entry.Silence(nowUs_) ? QVariant(QBrush(silentColor_)) : QVariant();
        case kSilentRole:
            return entry.Silence(nowUs_).has_value();
        case kByteFadeRole: {
            if (column != kData || entry.Typ != 0) return {};
            QByteArray fades(entry.DataLen, '\0');
            for (int i = 0; i < entry.DataLen; ++i)
                fades[i] = static_cast<char>(entry.ByteFade(i, nowUs_));
            return fades;
        }
        case Qt::ToolTipRole: {
            // The state, whole where the column cuts it.
            if (column == kState) return Text(entry, kState);
            if (column != kJitter) return {};
            const std::optional<TRxJitter> jitter = entry.Jitter();
            if (!jitter) return {};
            return QStringLiteral("峰峰值 %1 ms，标准差 %2 ms（最近 %3 个周期）")
                .arg(Milliseconds(static_cast<double>(jitter->PeakToPeakUs)))
                .arg(QString::number(jitter->StdDevUs / 1000.0, 'f', 2))
                .arg(jitter->Periods);
        }
        default:
            return {};
    }
}

QVariant TRxIdModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}

TRxIdProxyModel::TRxIdProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(TRxIdModel::kSortRole);
}

void TRxIdProxyModel::SetFilter(const TRxIdFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    invalidateFilter();
}

bool TRxIdProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (left.parent().isValid()) {
        // Descending order asks the other way round; the signals' order stays.
        return sortOrder() == Qt::AscendingOrder ? left.row() < right.row()
                                                 : left.row() > right.row();
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

bool TRxIdProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid() || filter_.IsAll()) return true;
    const auto* model = qobject_cast<const TRxIdModel*>(sourceModel());
    if (model == nullptr || sourceRow >= model->Stats().Count()) return true;
    const TRxIdKey& key = model->Stats().Entry(sourceRow).Key;
    CAN_msg msg{};
    msg.ID = key.Id;
    msg.Fmt = key.Extended ? 1 : 0;
    return filter_.ShowsFrame(msg);
}
