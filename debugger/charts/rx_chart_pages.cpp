#include "rx_chart_pages.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "application.h"
#include "editchartseriesfrm.h"
#include "editrxchartfrm.h"
#include "message_box.h"
#include "page_tabs.h"
#include "series_colors.h"
#include "signal_databases.h"

namespace {

const QString kAddTabName = QStringLiteral("Rx新建");
// About 30 drawings a second at most: a moving trace still reads smoothly, and the drawing
// of several charts leaves the thread room for a busy bus.
constexpr int kRefreshIntervalMs = 33;

QString ChartName(int page, int chart) {
    return QStringLiteral("RxPage%1Chart%2").arg(page).arg(chart);
}

template <typename T>
int IndexOfId(const std::vector<T>& items, int id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [id](const T& item) { return item.ID == id; });
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

void TRxPageSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit Resized();
}

TRxChartPages::TRxChartPages(QTabWidget* pageControl, QMenu* menu, TStore& store,
                             TReceivePath& receive, QWidget* window)
    : QObject(window), store_(store), receive_(receive), window_(window) {
    tabs_ = new TPageTabs(pageControl, menu, kAddTabName, window);
    tabs_->MakeEditor = [this](int index) -> QDialog* { return MakePageEditor(index); };
    connect(tabs_, &TPageTabs::Changed, this, &TRxChartPages::cxPageControl2Change);
    pages_.resize(1);

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName("RxChartRefreshTimer");
    refreshTimer_->setInterval(kRefreshIntervalMs);
    connect(refreshTimer_, &QTimer::timeout, this, &TRxChartPages::RefreshCharts);
    refreshTimer_->start();
    connect(&receive_, &TReceivePath::PortStateChanged, this, &TRxChartPages::FollowPortState);
}

TRxChartPages::~TRxChartPages() {
    delete tabs_->Editor();
    delete seriesEditor_.data();
}

QTabWidget* TRxChartPages::PageControl() const { return tabs_->Tabs(); }

TEditRxChartForm* TRxChartPages::EditRxChartForm() const {
    return qobject_cast<TEditRxChartForm*>(tabs_->Editor());
}

TEditChartSeriesForm* TRxChartPages::EditChartSeriesForm() const { return seriesEditor_; }

void TRxChartPages::LoadRxPages() {
    tabs_->Clear();
    pages_.resize(1);
    rxPageCount_ = 0;
    int chartCount = 0;
    try {
        store_.LoadPages([&](TRxPageDef page) {
            const int number = ++rxPageCount_;
            AddPageView(page, [&](int) { return ChartName(number, ++chartCount); });
        });
    } catch (...) {
        Reindex();
        throw;
    }
    Reindex();
}

int TRxChartPages::AddPageView(const TRxPageDef& def,
                               const std::function<QString(int chart)>& chartName) {
    TPageView view;
    view.Def = def;
    view.Sheet = new TRxPageSheet;
    view.Sheet->setObjectName(QStringLiteral("Rx") + def.Name);
    TRxPageSheet* sheet = view.Sheet;
    connect(sheet, &TRxPageSheet::Resized, this, [this, sheet] { OnRxPageResize(sheet); });
    for (size_t c = 0; c < def.Charts.size(); ++c)
        view.Charts.push_back(CreateChart(sheet, def.Charts[c], chartName(static_cast<int>(c))));
    const int index = tabs_->AddPage(sheet, def.Name, def.ID);
    pages_.insert(pages_.begin() + index, std::move(view));
    LayOut(pages_[static_cast<size_t>(index)]);
    return index;
}

TRxChart* TRxChartPages::CreateChart(TRxPageSheet* sheet, const TRxChartDef& def,
                                     const QString& name) {
    auto* chart = new TRxChart(def.IsXY, sheet);
    chart->setObjectName(name);
    chart->PortOpen = [this] { return portOpen_; };
    chart->BuildChartToolbar();
    korvex::ui::ConnectHandler(chart->BtnConfig, &QPushButton::clicked, this,
                               [this, chart] { OnChartConfigClick(chart); });
    chart->SetAxisTitles(def.LeftAxisName, def.BottomAxisName);
    chart->SetPointLimit(def.PointLimit);
    chart->SetTimeAxis(def.TimeAxis);
    for (const TRxSeriesDef& s : def.Series) AddSeries(chart, s);
    chart->SetSpacerTitle(def.Series.empty());
    chart->show();
    return chart;
}

void TRxChartPages::AddSeries(TRxChart* chart, const TRxSeriesDef& def) {
    std::unique_ptr<TSeriesInfo> info;
    if (chart->IsXY())
        info = std::make_unique<TArrowSeriesInfo>();
    else
        info = std::make_unique<TSeriesInfo>();
    static_cast<TRxSeriesDef&>(*info) = def;
    info->Prepare();
    info->ResolveSignal(databases_);
    chart->AddSeries(std::move(info));
    chart->SetSeriesLook(chart->SeriesCount() - 1, ColorFromText(def.Color));
}

void TRxChartPages::LayOut(const TPageView& page) {
    if (page.Deleted || page.Charts.empty()) return;
    const QRect client = page.Sheet->contentsRect();
    // A page of one chart: the chart fills it, whatever its cells say.
    if (page.Charts.size() == 1) {
        page.Charts.front()->setGeometry(client);
        return;
    }
    const TCellSize cell =
        CellSize(client.size(), page.Def.ChartWidthDivNum, page.Def.ChartHeightDivNum);
    for (size_t c = 0; c < page.Charts.size(); ++c) {
        const TRxChartDef& d = page.Def.Charts[c];
        page.Charts[c]->setGeometry(ChartRect(cell, d.Left, d.Top, d.Width, d.Height));
    }
}

void TRxChartPages::OnRxPageResize(TRxPageSheet* sheet) {
    for (const TPageView& page : pages_)
        if (page.Sheet == sheet) LayOut(page);
}

std::pair<TRxChartPages::TPageView*, int> TRxChartPages::Find(const TRxChart* chart) {
    for (TPageView& page : pages_) {
        const auto it = std::find(page.Charts.begin(), page.Charts.end(), chart);
        if (it != page.Charts.end()) return {&page, static_cast<int>(it - page.Charts.begin())};
    }
    return {nullptr, -1};
}

void TRxChartPages::Reindex() {
    index_.Clear();
    live_.clear();
    for (const TPageView& page : pages_) {
        if (page.Deleted) continue;
        for (TRxChart* chart : page.Charts) {
            const int c = static_cast<int>(live_.size());
            live_.push_back(chart);
            for (int i = 0; i < chart->SeriesCount(); ++i) {
                const TRxChart::TSeries& s = chart->Series(i);
                if (s.Info->SignalMissing()) continue;
                // An X-Y series whose two sides take one frame gets its X first.
                if (chart->IsXY()) index_.Add(s.ArrowInfo().XMatch, {c, i, true});
                index_.Add(s.Info->YMatch, {c, i, false});
            }
        }
    }
    largestX_.assign(live_.size(), 0);
}

void TRxChartPages::FollowPortState(bool open) {
    // Nothing was received while the port was closed: no line joins the points on either side.
    if (open && !portOpen_) {
        for (TRxChart* chart : live_) chart->BreakLines();
    }
    portOpen_ = open;
}

void TRxChartPages::SetSignalDatabases(const TSignalDatabases* databases) {
    if (databases_ != nullptr) disconnect(databases_, nullptr, this, nullptr);
    databases_ = databases;
    // Series of signals find them again as soon as the list changes, not at the next frame.
    if (databases != nullptr)
        connect(databases, &TSignalDatabases::Changed, this, &TRxChartPages::FollowDatabases);
    databasesSeen_ = databases ? databases->Generation() : 0;
    // Resolved on the next look, whatever the generation.
    databasesSeen_ = ~databasesSeen_;
    FollowDatabases();
}

void TRxChartPages::FollowDatabases() {
    const uint64_t generation = databases_ ? databases_->Generation() : 0;
    if (generation == databasesSeen_) return;
    databasesSeen_ = generation;
    for (const TPageView& page : pages_) {
        for (size_t c = 0; c < page.Charts.size(); ++c) {
            TRxChart* chart = page.Charts[c];
            for (int i = 0; i < chart->SeriesCount(); ++i) {
                TSeriesInfo& info = *chart->Series(i).Info;
                if (!info.IsSignalSeries()) continue;
                info.ResolveSignal(databases_);
                // The title shows the unit of the signal found.
                chart->SetSeriesLook(i, ColorFromText(info.Color));
            }
        }
    }
    Reindex();
}

// Page editor ---------------------------------------------------------------------------------

TEditRxChartForm* TRxChartPages::MakePageEditor(int index) {
    const bool adding = index == tabs_->AddTabIndex();
    QStringList taken;
    for (int t = 0; t < tabs_->AddTabIndex(); ++t)
        if (t != index && PageControl()->isTabVisible(t)) taken << PageControl()->tabText(t);
    auto* editor = new TEditRxChartForm(
        adding ? TRxPageDef{} : pages_[static_cast<size_t>(index)].Def, taken, window_);
    editor->Apply = [this, index](const TRxPageDef& page) { ApplyPage(index, page); };
    editor->DeleteChart = [this, index](int chartId) { DeleteChart(index, chartId); };
    editor->DeletePage = [this, index] { DeletePage(index); };
    return editor;
}

void TRxChartPages::ApplyPage(int index, const TRxPageDef& edited) {
    // The store first: nothing on screen changes when it fails.
    if (edited.ID == -1) {
        const TRxPageDef stored = store_.SavePage(TRxPageDef{}, edited);
        const int at = AddPageView(stored, [this](int c) {
            ++rxPageCount_;
            return ChartName(rxPageCount_, c + 1);
        });
        Reindex();
        // The user is on the new page now.
        PageControl()->setCurrentIndex(at);
        return;
    }
    TPageView& view = pages_[static_cast<size_t>(index)];
    const TRxPageDef stored = store_.SavePage(view.Def, edited);
    PageControl()->setTabText(index, stored.Name);
    view.Sheet->setObjectName(QStringLiteral("Rx") + stored.Name);
    std::vector<TRxChart*> charts;
    for (size_t c = 0; c < stored.Charts.size(); ++c) {
        const TRxChartDef& def = stored.Charts[c];
        const int was = IndexOfId(view.Def.Charts, def.ID);
        if (was < 0) {
            ++rxPageCount_;
            charts.push_back(CreateChart(view.Sheet, def, ChartName(rxPageCount_, c + 1)));
            continue;
        }
        TRxChart* chart = view.Charts[static_cast<size_t>(was)];
        if (chart->IsXY() != def.IsXY) {
            // A chart of the other kind takes its place, as the next start would show it.
            const QString name = chart->objectName();
            delete chart;
            chart = CreateChart(view.Sheet, def, name);
        } else {
            chart->SetAxisTitles(def.LeftAxisName, def.BottomAxisName);
            chart->SetTimeAxis(def.TimeAxis);
        }
        charts.push_back(chart);
    }
    view.Def = stored;
    view.Charts = std::move(charts);
    LayOut(view);
    Reindex();
}

void TRxChartPages::DeleteChart(int index, int chartId) {
    store_.DeleteChart(chartId);
    TPageView& view = pages_[static_cast<size_t>(index)];
    const int c = IndexOfId(view.Def.Charts, chartId);
    if (c < 0) return;
    delete view.Charts[static_cast<size_t>(c)];
    view.Charts.erase(view.Charts.begin() + c);
    view.Def.Charts.erase(view.Def.Charts.begin() + c);
    Reindex();
}

void TRxChartPages::DeletePage(int index) {
    TPageView& view = pages_[static_cast<size_t>(index)];
    store_.DeletePage(view.Def.ID);
    // The charts stay on the hidden tab, fed no more.
    view.Deleted = true;
    tabs_->DeletePage(index, QStringLiteral("RX"));
    Reindex();
}

void TRxChartPages::cxPageControl2Click() { tabs_->Click(); }

void TRxChartPages::cxPageControl2DblClick() { tabs_->DblClick(); }

void TRxChartPages::N22ChildClick(QAction* item) { tabs_->MenuItemClick(item); }

void TRxChartPages::cxPageControl2Change(int index) {
    if (!tabs_->IsPage(index)) return;
    // The charts take their colours from the palette; a page shown again draws with the current
    // one.
    for (TRxChart* chart : pages_[static_cast<size_t>(index)].Charts) chart->MarkChanged();
}

// Series editor -------------------------------------------------------------------------------

void TRxChartPages::OnChartConfigClick(TRxChart* chart) {
    const auto [page, c] = Find(chart);
    if (page == nullptr) return;
    if (seriesEditor_ && seriesEditor_->isVisible()) return;
    seriesEditPause_ = receive_.Pause();
    FollowDatabases();
    auto* editor =
        new TEditChartSeriesForm(page->Def.Charts[static_cast<size_t>(c)], window_, databases_);
    editor->SetAxisTitles = [this, chart](const QString& left, const QString& bottom) {
        SetAxisTitles(chart, left, bottom);
    };
    editor->DeleteSeries = [this, chart](int seriesId) { DeleteSeries(chart, seriesId); };
    editor->Apply = [this, chart](const TRxChartDef& edited) { ApplySeries(chart, edited); };
    // However the editor closes, the frames that waited are plotted.
    connect(editor, &QDialog::finished, this, [this] { seriesEditPause_.Release(); });
    seriesEditor_ = editor;
    ShowEditorDialog(editor, window_);
}

void TRxChartPages::SetAxisTitles(TRxChart* chart, const QString& left, const QString& bottom) {
    const auto [page, c] = Find(chart);
    if (page == nullptr) return;
    TRxChartDef& def = page->Def.Charts[static_cast<size_t>(c)];
    def.LeftAxisName = left;
    def.BottomAxisName = bottom;
    chart->SetAxisTitles(left, bottom);
}

void TRxChartPages::ApplySeries(TRxChart* chart, const TRxChartDef& edited) {
    const auto [page, c] = Find(chart);
    if (page == nullptr) return;
    TRxChartDef& def = page->Def.Charts[static_cast<size_t>(c)];
    const TRxChartDef stored = store_.SaveSeries(page->Def.ID, def, edited);
    chart->SetPointLimit(stored.PointLimit);
    chart->SetSpacerTitle(stored.Series.empty());
    for (size_t i = 0; i < stored.Series.size(); ++i) {
        const TRxSeriesDef& s = stored.Series[i];
        const int was = IndexOfId(def.Series, s.ID);
        if (was < 0) {
            AddSeries(chart, s);
            continue;
        }
        if (def.Series[static_cast<size_t>(was)] == s) continue;
        TSeriesInfo& info = *chart->Series(static_cast<int>(i)).Info;
        static_cast<TRxSeriesDef&>(info) = s;
        info.Prepare();
        info.ResolveSignal(databases_);
        chart->SetSeriesLook(static_cast<int>(i), ColorFromText(s.Color));
    }
    def = stored;
    chart->RefreshIfChanged();
    Reindex();
}

void TRxChartPages::DeleteSeries(TRxChart* chart, int seriesId) {
    const auto [page, c] = Find(chart);
    if (page == nullptr) return;
    store_.DeleteSeries(seriesId);
    TRxChartDef& def = page->Def.Charts[static_cast<size_t>(c)];
    const int i = IndexOfId(def.Series, seriesId);
    if (i < 0) return;
    chart->RemoveSeries(i);
    def.Series.erase(def.Series.begin() + i);
    chart->RefreshIfChanged();
    Reindex();
}

// Receiving -----------------------------------------------------------------------------------

void TRxChartPages::TakeBlock(std::span<const TRxLine> block) {
    // Remote frames carry no values; the charts plot what the bus brings, not what we send.
    for (const TRxLine& line : block)
        if (line.Msg.Typ == 0 && !line.IsTx()) PlotRxFrame(line.Msg, line.TimeUs);
    // After the whole block: a failure costs no frame, and its report opens once.
    ReportFailures();
}

bool TRxChartPages::PlotRxFrame(const CAN_msg& msg, int64_t timeUs) {
    FollowDatabases();
    bool ok = true;
    if (const auto* targets = index_.Find(FrameKeyOf(msg.ID, msg.Fmt))) {
        for (const TRxFeedIndex::TTarget& t : *targets) {
            const auto c = static_cast<size_t>(t.Chart);
            if (!live_[c]->TakeFrame(t.Series, t.XSide, msg, timeUs, largestX_[c])) ok = false;
        }
    }
    for (size_t c = 0; c < live_.size(); ++c) {
        live_[c]->AfterFrame(largestX_[c]);
        largestX_[c] = 0;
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
    for (TRxChart* chart : live_) chart->RefreshIfChanged();
}
