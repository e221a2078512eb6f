#include "rx_chart_pages.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "application.h"
#include "data_types.h"
#include "editchartseriesfrm.h"
#include "editrxchartfrm.h"
#include "message_box.h"
#include "rx_statements.h"
#include "store.h"
#include "store_query.h"

namespace {

const QString kNewPageName = QStringLiteral("新建");
// The "新建" tab's caption: blanks, so that it shows as an empty tab.
const QString kNewPageCaption = QStringLiteral("     ");
// About 60 drawings a second at most.
constexpr int kRefreshIntervalMs = 16;

template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
}

// A setting kept in a column added to the store later: a store that lacks the column, NULL or
// anything but a whole number gives the default.
int LaterSetting(const TStoreQuery& row, const QString& column, int fallback) {
    if (!row.HasColumn(column)) return fallback;
    bool ok = false;
    const int value = row.AsString(column).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

void TRxPageSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit Resized();
}

TRxChartPages::TRxChartPages(QTabWidget* pageControl, QMenu* menu, TStore& store,
                             TReceivePath& receive, std::function<bool()> portOpen, QWidget* window)
    : QObject(window),
      pageControl_(pageControl),
      menu_(menu),
      store_(store),
      receive_(receive),
      portOpen_(std::move(portOpen)),
      window_(window) {
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName("RxChartRefreshTimer");
    refreshTimer_->setInterval(kRefreshIntervalMs);
    connect(refreshTimer_, &QTimer::timeout, this, &TRxChartPages::RefreshCharts);
    refreshTimer_->start();

    connect(pageControl_, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index < 0) return;
        pageControl_->setCurrentIndex(index);
        Guarded([this] { cxPageControl2Click(); });
    });
    connect(pageControl_, &QTabWidget::tabBarDoubleClicked, this, [this](int index) {
        if (index < 0) return;
        pageControl_->setCurrentIndex(index);
        Guarded([this] { cxPageControl2DblClick(); });
    });
    connect(pageControl_, &QTabWidget::currentChanged, this,
            [this] { Guarded([this] { cxPageControl2Change(); }); });
}

TRxChartPages::~TRxChartPages() {
    delete EditRxChartForm.data();
    delete EditChartSeriesForm.data();
}

TRxPageSheet* TRxChartPages::Sheet(int index) const {
    return qobject_cast<TRxPageSheet*>(pageControl_->widget(index));
}

std::vector<TRxChart*> TRxChartPages::Charts() const {
    std::vector<TRxChart*> charts;
    for (int t = 1; t < pageControl_->count(); ++t) {
        TRxPageSheet* sheet = Sheet(t);
        if (!sheet || !sheet->Info) continue;
        for (const auto& info : sheet->Info->Charts) charts.push_back(info->Chart);
    }
    return charts;
}

void TRxChartPages::LoadRxPages() {
    TStoreQuery pages(store_);
    TStoreQuery charts(store_);
    TStoreQuery series(store_);
    int pageCount = 0;
    int chartCount = 0;
    OpenQuery(pages, stmt::SelectRxPages());
    for (; !pages.Eof(); pages.Next()) {
        TRxPageSheet* sheet = NewRxPageSheet(pages.AsString("PageName"), pageCount);
        ++pageCount;
        auto info = std::make_unique<TRxPageInfo>();
        info->ID = pages.AsInteger("ID");
        const int chartNum = pages.AsInteger("ChartNum");
        info->ChartWidthDivNum = StrToInt(pages.AsString("ChartWidthDivNum"));
        info->ChartHeightDivNum = StrToInt(pages.AsString("ChartHeightDivNum"));
        TRxPageInfo& page = *info;
        sheet->Info = std::move(info);
        const TCellSize cell =
            CellSize(sheet->contentsRect().size(), page.ChartWidthDivNum, page.ChartHeightDivNum);

        OpenQuery(charts, stmt::SelectRxCharts(page.ID));
        for (; !charts.Eof(); charts.Next()) {
            ++chartCount;
            // BuildRxChart
            auto chartInfo = std::make_unique<TRxChartInfo>();
            chartInfo->ID = charts.AsInteger("ID");
            chartInfo->IsXY = charts.AsString("ChartType") == QLatin1String("X-Y") ? 1 : 0;
            chartInfo->Width = StrToInt(charts.AsString("Width"));
            chartInfo->Height = StrToInt(charts.AsString("Height"));
            chartInfo->Top = StrToInt(charts.AsString("Top"));
            chartInfo->Left = StrToInt(charts.AsString("Left"));
            chartInfo->PointLimit = std::max(0, LaterSetting(charts, "PointLimit", 0));
            TRxChart* chart =
                CreateChart(sheet, chartInfo->IsXY != 0,
                            QStringLiteral("RxPage%1Chart%2").arg(pageCount).arg(chartCount));
            chartInfo->Chart = chart;
            chart->Info = chartInfo.get();
            const TRxChartInfo& ci = *chartInfo;
            page.Charts.push_back(std::move(chartInfo));
            chart->setGeometry(chartNum == 1
                                   ? sheet->contentsRect()
                                   : ChartRect(cell, ci.Left, ci.Top, ci.Width, ci.Height));
            chart->SetAxisTitles(charts.AsString("LeftAxisName"),
                                 charts.AsString("BottomAxisName"));
            chart->SetPointLimit(ci.PointLimit);

            OpenQuery(series, stmt::SelectRxSeries(ci.ID));
            for (; !series.Eof(); series.Next()) MakeSeries(chart, series);
            CloseQuery(series);
            chart->SetSpacerTitle(chart->SeriesCount() == 0);
        }
        CloseQuery(charts);
    }
    CloseQuery(pages);
    TRxPageSheet* last = NewRxPageSheet(kNewPageName, pageCount);
    last->Info = std::make_unique<TRxPageInfo>();
    RxPageCount = pageCount;
}

TRxPageSheet* TRxChartPages::NewRxPageSheet(const QString& name, int position) {
    const bool isNew = name == kNewPageName;
    TRxPageSheet* sheet = AddSheet(name, isNew ? kNewPageCaption : name);
    QAction* item = AddMenuItem(name, position);
    if (isNew) {
        QAction* first = menu_->actions().first();
        if (first != item) {
            menu_->removeAction(item);
            menu_->insertAction(first, item);
        }
        menu_->insertSeparator(menu_->actions().value(1));
    }
    return sheet;
}

TRxPageSheet* TRxChartPages::AddSheet(const QString& name, const QString& caption) {
    auto* sheet = new TRxPageSheet;
    sheet->setObjectName(QStringLiteral("Rx") + name);
    connect(sheet, &TRxPageSheet::Resized, this, [this, sheet] { OnRxPageResize(sheet); });
    pageControl_->addTab(sheet, caption);
    return sheet;
}

QAction* TRxChartPages::AddMenuItem(const QString& name, int position) {
    auto* item = new QAction(name, menu_);
    item->setData(position);
    connect(item, &QAction::triggered, this,
            [this, item] { Guarded([this, item] { N22ChildClick(item); }); });
    menu_->addAction(item);
    return item;
}

TRxChart* TRxChartPages::CreateChart(TRxPageSheet* sheet, bool isXY, const QString& name) {
    auto* chart = new TRxChart(isXY, sheet);
    chart->setObjectName(name);
    chart->PortOpen = portOpen_;
    chart->BuildChartToolbar();
    connect(chart->BtnConfig, &QPushButton::clicked, this,
            [this, chart] { Guarded([this, chart] { OnChartConfigClick(chart); }); });
    chart->show();
    return chart;
}

void TRxChartPages::MakeSeries(TRxChart* chart, const TStoreQuery& row) {
    std::unique_ptr<TSeriesInfo> info;
    if (chart->IsXY()) {
        auto arrow = std::make_unique<TArrowSeriesInfo>();
        arrow->XID = row.AsString("XID");
        arrow->XDataType = row.AsString("XDataType");
        arrow->XFormat = row.AsString("XFormat");
        const QString xItem = row.AsString("XItem");
        if (!xItem.isEmpty()) arrow->XItem = StrToList(xItem);
        arrow->ArrowsShown = std::max(1, LaterSetting(row, "ArrowsShown", kDefaultArrowsShown));
        info = std::move(arrow);
    } else {
        info = std::make_unique<TSeriesInfo>();
    }
    info->ID = row.AsInteger("ID");
    info->YID = row.AsString("YID");
    info->YDataType = row.AsString("YDataType");
    info->YFormat = row.AsString("YFormat");
    info->SeriesName = row.AsString("SeriesName");
    info->K = row.AsString("K");
    info->B = row.AsString("B");
    const QString yItem = row.AsString("YItem");
    if (!yItem.isEmpty()) info->YItem = StrToList(yItem);
    info->Prepare();
    chart->AddSeries(std::move(info));
    chart->SetSeriesLook(chart->SeriesCount() - 1, ColorFromText(row.AsString("Color")));
}

void TRxChartPages::OnRxPageResize(TRxPageSheet* sheet) {
    if (!sheet->Info || sheet->Info->ID == -1) return;
    const int index = pageControl_->indexOf(sheet);
    if (index < 0 || !pageControl_->isTabVisible(index)) return;
    const TRxPageInfo& page = *sheet->Info;
    if (page.Charts.size() == 1) {
        page.Charts.front()->Chart->setGeometry(sheet->contentsRect());
        return;
    }
    const TCellSize cell =
        CellSize(sheet->contentsRect().size(), page.ChartWidthDivNum, page.ChartHeightDivNum);
    for (const auto& c : page.Charts)
        c->Chart->setGeometry(ChartRect(cell, c->Left, c->Top, c->Width, c->Height));
}

void TRxChartPages::OpenPageEditor(const QString& caption) {
    // A closed editor is on its way out; the next opening makes a new one.
    if (!EditRxChartForm || EditRxChartForm->IsClosed())
        EditRxChartForm = new TEditRxChartForm(*this, window_);
    if (EditRxChartForm->isVisible()) return;
    EditRxChartForm->setWindowTitle(caption);
    EditRxChartForm->SetPage(Sheet(pageControl_->currentIndex()));
    ShowModal(EditRxChartForm);
}

void TRxChartPages::ShowModal(QWidget* dialog) {
    dialog->adjustSize();
    dialog->move(window_->geometry().center() - dialog->rect().center());
    // Modal without a nested event loop: the timers go on, and tests drive the dialog directly.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void TRxChartPages::cxPageControl2Click() {
    const int current = pageControl_->currentIndex();
    if (current != pageControl_->count() - 1 || current == 0) return;
    OpenPageEditor(QStringLiteral("添加新页面"));
}

void TRxChartPages::cxPageControl2DblClick() {
    const int current = pageControl_->currentIndex();
    if (current <= 0 || current == pageControl_->count() - 1) return;
    OpenPageEditor(QStringLiteral("修改 [") + pageControl_->tabText(current) +
                   QStringLiteral("] 页面"));
}

void TRxChartPages::cxPageControl2Change() {
    const int current = pageControl_->currentIndex();
    if (current < 0) return;
    // The charts take their colours from the palette; a page shown again draws with the current
    // one.
    if (current != 0) {
        if (TRxPageSheet* sheet = Sheet(current); sheet && sheet->Info)
            for (const auto& c : sheet->Info->Charts) c->Chart->MarkChanged();
    }
    if (current != pageControl_->count() - 1) LastRxPageIndex = current;
}

void TRxChartPages::N22ChildClick(QAction* item) {
    const int tag = item->data().toInt();
    pageControl_->setCurrentIndex(tag + 1);
    if (pageControl_->count() == tag + 2)
        cxPageControl2Click();
    else
        cxPageControl2DblClick();
}

void TRxChartPages::OnChartConfigClick(TRxChart* chart) {
    seriesEditPause_ = receive_.Pause();
    if (!EditChartSeriesForm || EditChartSeriesForm->IsClosed())
        EditChartSeriesForm = new TEditChartSeriesForm(*this, window_);
    EditChartSeriesForm->SetChart(chart);
    ShowModal(EditChartSeriesForm);
}

void TRxChartPages::SeriesEditorClosed() { seriesEditPause_.Release(); }

void TRxChartPages::TakeBlock(std::span<const TRxLine> block) {
    // Remote frames carry no values.
    for (const TRxLine& line : block)
        if (line.Msg.Typ == 0) PlotRxFrame(line.Msg);
    // After the whole block: a failure costs no frame, and its report opens once.
    ReportFailures();
}

bool TRxChartPages::PlotRxFrame(const CAN_msg& msg) {
    const TFrameKey key = FrameKeyOf(msg.ID, msg.Fmt);
    bool ok = true;
    // The text tab first and the "新建" tab last hold no charts; a deleted page has no record.
    for (int t = 1; t < pageControl_->count() - 1; ++t) {
        TRxPageSheet* sheet = Sheet(t);
        if (!sheet || !sheet->Info) continue;
        for (const auto& c : sheet->Info->Charts)
            if (!c->Chart->Feed(key, msg.Data)) ok = false;
    }
    if (!ok) failurePending_ = true;
    return ok;
}

void TRxChartPages::ReportFailures() {
    if (!failurePending_ || reportOpen_) return;
    reportOpen_ = true;
    // Shown from its own event rather than inside the drain tick, so that draining and plotting
    // go on while the report is open.
    QTimer::singleShot(0, this, [this] {
        korvex::ui::ShowMessage(window_, QStringLiteral("警告"), QStringLiteral("发生错误！"),
                                QMessageBox::Information);
        // Failures while the report was open are covered by it.
        failurePending_ = false;
        reportOpen_ = false;
    });
}

void TRxChartPages::RefreshCharts() {
    for (TRxChart* chart : Charts()) chart->RefreshIfChanged();
}
