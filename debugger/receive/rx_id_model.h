#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QSortFilterProxyModel>
#include <span>
#include <vector>

#include "rx_id_details.h"
#include "rx_id_filter.h"
#include "rx_id_stats.h"

// The per-ID view's model: one top-level row per TRxIdStats row, in the order the IDs first
// appeared, so rows keep their place while values change (sorting and filtering are
// TRxIdProxyModel's). With details (SetDetails), a described ID's row shows its message name and
// has its signals as child rows, whose indexes carry their parent's row + 1 as internal id
// (top-level indexes carry 0). A child row shows the signal's name in kName, its physical value
// with unit and value-table text in kData ("1 (First)") and its raw value in kRaw; children are
// formatted only when a view asks for them, and dataChanged is announced only for the children
// of rows a view has expanded (SetExpanded).
//
// Updates: Feed takes one drained block and announces it in one batch, the new rows with one
// insert and the changed rows with dataChanged over runs of consecutive rows. Tick moves the
// time-dependent cells on (last seen, state, byte fades, the grey of silent rows); the caller
// calls it at the rate the view should refresh, 10 Hz or so, with the current time. Everything
// on the user-interface thread.
class TRxIdModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TColumn {
        kFmt,
        kId,
        kName,  // the message's name; a child row's signal name
        kDir,
        kTyp,
        kLen,
        kData,  // the bytes up to Len, "01 02 aa"; empty for a remote frame
        kRaw,   // a child row's raw value
        kCount,
        kPeriod,  // last period, ms to 0.1 ms
        kMean,    // mean of the recent periods, ms to 0.1 ms
        kJitter,  // peak-to-peak of the recent periods, ms; the tool tip adds the deviation
        kSince,   // time since the ID was last seen
        // "静默 <how long>" while silent; a described message with a cycle time says its cycle
        // check instead; "端口已关闭" while the port is closed.
        kState,
        kTime,  // the last frame's time in the log's time display
        kColumnCount
    };
    enum TRole {
        // Numbers where the column holds one, for sorting (the proxy sorts by this role).
        kSortRole = Qt::UserRole + 1,
        // kData: a QByteArray, for each byte up to Len how strongly it shows as changed (0-255,
        // fading over a second).
        kByteFadeRole,
        // bool: the ID is silent.
        kSilentRole,
    };

    explicit TRxIdModel(QObject* parent = nullptr);

    const TRxIdStats& Stats() const { return stats_; }
    int64_t NowUs() const { return nowUs_; }

    // One drained block; kept whether or not a view shows the model.
    void Feed(std::span<const TRxLine> block);
    // The time columns, silence and fades move on to nowUs.
    void Tick(int64_t nowUs);
    // "清空": every row goes.
    void Clear();
    // "清除计数": counts and periods start again.
    void ResetCounts();
    // The adapter port was opened (true) or closed at nowUs. While it is closed nothing can
    // arrive, so nothing is missing: every row is grey and its state says "端口已关闭". Opened
    // again, the recent periods start afresh (the time it was closed is no period; counts stay)
    // and the cycle check counts from nowUs. Until the first call the rows are judged as with an
    // open port (a log opened from a file).
    void FollowPortState(bool open, int64_t nowUs);
    bool IsPortClosed() const { return portClosed_; }
    // The Time column follows the log's display; firstUs is the log's first line, which
    // kSinceFirst counts from. kSincePrevious shows the time since the ID's previous frame.
    void SetTimeDisplay(TRxTimeDisplay display, int64_t firstUs);
    // The text colour of silent rows; grey by default, which reads on light and dark skins.
    void SetSilentColor(const QColor& color);
    // What describes the IDs; nullptr for none. Not owned; it must outlive the model or be
    // taken away first. Every row is shown again.
    void SetDetails(const TRxIdDetails* details);
    // Whether a view shows the children of top-level row `row`; only those are refreshed.
    void SetExpanded(int row, bool expanded);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "12 ms", "3.4 s", "5 min 07 s", "2 h 05 min".
    static QString DurationText(int64_t us);
    // Rebuilds every row when the details changed their generation; the owner of the details
    // calls it as soon as they change.
    void FollowDetails();

private:
    QString Text(const TRxIdEntry& entry, int column) const;
    QVariant ChildData(const QModelIndex& index, int role) const;
    int SignalCount(int row) const;
    // Brings row's children to the count its last frame shows and refreshes them if expanded.
    void UpdateChildren(int row);
    QVariant SortValue(const TRxIdEntry& entry, int column) const;
    // dataChanged over the given ascending rows, one signal per run of consecutive rows.
    void EmitRows(const std::vector<qsizetype>& rows, int firstColumn, int lastColumn);
    void EmitAllRows(int firstColumn, int lastColumn);

    TRxIdStats stats_;
    int rows_ = 0;  // rows announced to views
    int64_t nowUs_ = 0;
    TRxTimeDisplay timeDisplay_ = TRxTimeDisplay::kTimeOfDay;
    int64_t firstUs_ = 0;
    QColor silentColor_{128, 128, 128};
    bool portClosed_ = false;
    // When the port last opened; the cycle check judges only what came since.
    int64_t openedUs_ = INT64_MIN;
    // "清除计数": the details' checks (a message's cycle) start again from here.
    int64_t restartUs_ = INT64_MIN;
    // Per row, as of the last Tick: bit 0 silent, bit 1 a byte fading.
    std::vector<uint8_t> shownState_;
    const TRxIdDetails* details_ = nullptr;
    uint64_t detailsGeneration_ = 0;
    // Per row: the child rows announced to views, and whether a view shows them.
    std::vector<int> children_;
    std::vector<uint8_t> expanded_;
};

// Sorting and the ID filter over a TRxIdModel; the view's model. Sorts by TRxIdModel::kSortRole;
// child rows stay under their message and are not filtered.
class TRxIdProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TRxIdProxyModel(QObject* parent = nullptr);

    void SetFilter(const TRxIdFilter& filter);
    const TRxIdFilter& Filter() const { return filter_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Signals keep their message's order whichever column sorts.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TRxIdFilter filter_;
};
