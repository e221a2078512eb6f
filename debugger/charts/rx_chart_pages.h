#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "can_msg.h"
#include "receive_path.h"
#include "rx_chart.h"
#include "rx_line.h"
#include "series_colors.h"

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class TEditChartSeriesForm;
class TEditRxChartForm;
class TStore;
class TStoreQuery;

// A receive chart page: the charts in a grid of ChartWidthDivNum × ChartHeightDivNum cells.
struct TRxPageInfo {
    int ID = -1;  // -1: the tab that adds a page
    std::vector<std::unique_ptr<TRxChartInfo>> Charts;
    int ChartWidthDivNum = 1;
    int ChartHeightDivNum = 1;
};

// The tab sheet of a receive chart page. Info is null once the page has been deleted.
class TRxPageSheet : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    std::unique_ptr<TRxPageInfo> Info;

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The receive chart pages behind the text tab of the receive page control: built from the store,
// fed with every received data frame, laid out on resize, and opened for editing from the tabs
// and the "接收设置" menu.
class TRxChartPages : public QObject {
    Q_OBJECT

public:
    // portOpen tells whether the adapter port is open; receive is paused while a chart's series
    // are edited. window: the main window, parent of the editors.
    TRxChartPages(QTabWidget* pageControl, QMenu* menu, TStore& store, TReceivePath& receive,
                  std::function<bool()> portOpen, QWidget* window);
    ~TRxChartPages() override;

    void LoadRxPages();
    TRxPageSheet* NewRxPageSheet(const QString& name, int position);
    // The two halves of NewRxPageSheet: a tab at the end, an item at the end of the menu.
    TRxPageSheet* AddSheet(const QString& name, const QString& caption);
    QAction* AddMenuItem(const QString& name, int position);
    // A chart on the sheet with its toolbar and handlers, not yet placed.
    TRxChart* CreateChart(TRxPageSheet* sheet, bool isXY, const QString& name);
    // Makes one series of the chart from a stored series row.
    void MakeSeries(TRxChart* chart, const TStoreQuery& row);
    void OnRxPageResize(TRxPageSheet* sheet);

    void cxPageControl2Click();
    void cxPageControl2DblClick();
    void cxPageControl2Change();
    void N22ChildClick(QAction* item);
    // Opens the series editor; received frames wait in the receive queue until it closes.
    void OnChartConfigClick(TRxChart* chart);
    // The series editor has closed: the frames that waited are plotted.
    void SeriesEditorClosed();

    // One drained block of received records: each data frame is plotted, then failures reported.
    void TakeBlock(std::span<const TRxLine> block);

    // Offers one received data frame to every series of every page. False when a series failed;
    // ReportFailures then says so once.
    bool PlotRxFrame(const CAN_msg& msg);
    // At the end of a drain tick: "发生错误！" when a series failed, unless that report is open.
    void ReportFailures();
    // Draws the charts that changed and can be seen; runs at display rate.
    void RefreshCharts();

    QTabWidget* PageControl() const { return pageControl_; }
    QMenu* Menu() const { return menu_; }
    TStore& Store() const { return store_; }
    TRxPageSheet* Sheet(int index) const;
    std::vector<TRxChart*> Charts() const;

    QPointer<TEditRxChartForm> EditRxChartForm;
    QPointer<TEditChartSeriesForm> EditChartSeriesForm;
    int RxPageCount = 0;
    int LastRxPageIndex = 0;

private:
    void OpenPageEditor(const QString& caption);
    void ShowModal(QWidget* dialog);

    QTabWidget* pageControl_;
    QMenu* menu_;
    TStore& store_;
    TReceivePath& receive_;
    TReceivePath::TPause seriesEditPause_;
    std::function<bool()> portOpen_;
    QWidget* window_;
    QTimer* refreshTimer_;
    bool failurePending_ = false;
    bool reportOpen_ = false;
};
