#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "can_msg.h"
#include "receive_path.h"
#include "rx_chart.h"
#include "rx_feed_index.h"
#include "rx_line.h"
#include "rx_page.h"
#include "rx_page_store.h"

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class TEditChartSeriesForm;
class TEditRxChartForm;
class TPageTabs;
class TSignalDatabases;
class TStore;

// The tab sheet of a receive chart page.
class TRxPageSheet : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The receive chart pages behind the text tab of the receive page control: page definitions
// loaded from the store and rendered as tabs, charts and series; fed with every received data
// frame through an index of the series that take it, rebuilt whenever a page changes; laid out
// on resize; opened for editing from the tabs and the "接收设置" menu. The editors edit copies of
// the definitions; what they return is stored first, in one transaction, then shown.
class TRxChartPages : public QObject {
    Q_OBJECT

public:
    // pageControl holds the text tab; menu ("接收设置") is empty. receive is paused while a
    // chart's series are edited. window: the main window, parent of the editors.
    TRxChartPages(QTabWidget* pageControl, QMenu* menu, TStore& store, TReceivePath& receive,
                  QWidget* window);
    ~TRxChartPages() override;

    // Builds every page from the store. Raises TStoreError; the pages built before stay.
    void LoadRxPages();
    // The port has been opened or closed (the receive path says so): a chart's width field and
    // scrolling box act only while it is closed, and an opening breaks every line, so that no
    // line joins the points from before and after the time the port was closed.
    void FollowPortState(bool open);

    void OnRxPageResize(TRxPageSheet* sheet);
    void cxPageControl2Click();
    void cxPageControl2DblClick();
    void cxPageControl2Change(int index);
    void N22ChildClick(QAction* item);
    // Opens the series editor; received frames wait in the receive queue until it closes.
    void OnChartConfigClick(TRxChart* chart);

    // The signal databases that signal series are looked up in; nullptr: none. They must
    // outlive the pages. Any change of their list is followed at the next frame.
    void SetSignalDatabases(const TSignalDatabases* databases);

    // One drained block of received records: each data frame is plotted, then failures reported.
    void TakeBlock(std::span<const TRxLine> block);
    // Offers one received data frame, received at timeUs, to the series that take it; every
    // chart then adjusts its axes. False when a series failed; ReportFailures then says so once.
    bool PlotRxFrame(const CAN_msg& msg, int64_t timeUs = 0);
    // At the end of a drain tick: "发生错误！" when a series failed, unless that report is open.
    void ReportFailures();
    // Draws the charts that changed and can be seen; runs at display rate.
    void RefreshCharts();

    QTabWidget* PageControl() const;
    // The charts of the pages not deleted, in page order.
    const std::vector<TRxChart*>& Charts() const { return live_; }
    // The page editor that is open or closing, nullptr for none.
    TEditRxChartForm* EditRxChartForm() const;
    // The series editor that is open or closing, nullptr for none.
    TEditChartSeriesForm* EditChartSeriesForm() const;

private:
    // A page's definition and the widgets that show it, charts in the order of Def.Charts.
    struct TPageView {
        TRxPageDef Def;
        TRxPageSheet* Sheet = nullptr;
        std::vector<TRxChart*> Charts;
        bool Deleted = false;
    };

    // A page's tab with its charts, added before the add tab; returns its tab index.
    int AddPageView(const TRxPageDef& def, const std::function<QString(int chart)>& chartName);
    // A chart on the sheet with its toolbar, handlers and series, showing def.
    TRxChart* CreateChart(TRxPageSheet* sheet, const TRxChartDef& def, const QString& name);
    void AddSeries(TRxChart* chart, const TRxSeriesDef& def);
    // Looks every signal series up again when the databases changed since the last look.
    void FollowDatabases();
    void LayOut(const TPageView& page);
    // The page and the chart's number on it; nullptr when no page shows the chart.
    std::pair<TPageView*, int> Find(const TRxChart* chart);
    // Builds the feed index and the list of live charts again.
    void Reindex();

    TEditRxChartForm* MakePageEditor(int index);
    void ApplyPage(int index, const TRxPageDef& edited);
    void DeleteChart(int index, int chartId);
    void DeletePage(int index);
    void SetAxisTitles(TRxChart* chart, const QString& left, const QString& bottom);
    void ApplySeries(TRxChart* chart, const TRxChartDef& edited);
    void DeleteSeries(TRxChart* chart, int seriesId);

    TPageTabs* tabs_;
    TRxPageStore store_;
    TReceivePath& receive_;
    TReceivePath::TPause seriesEditPause_;
    QPointer<TEditChartSeriesForm> seriesEditor_;
    QWidget* window_;
    QTimer* refreshTimer_;
    bool portOpen_ = false;
    // Indexed like the tabs: index 0 stands for the text tab; the add tab has none.
    std::vector<TPageView> pages_;
    // Charts made by the page editor are named after this count, which each one raises.
    int rxPageCount_ = 0;
    const TSignalDatabases* databases_ = nullptr;
    uint64_t databasesSeen_ = 0;
    TRxFeedIndex index_;
    std::vector<TRxChart*> live_;
    // Per live chart, the largest X of the series that took the frame being plotted.
    std::vector<double> largestX_;
    bool failurePending_ = false;
    bool reportOpen_ = false;
};
