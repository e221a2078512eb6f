#include "rx_chart.h"

#include <QBuffer>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "application.h"
#include "file_dialog.h"
#include "named_actions.h"
#include "series_export.h"

QCPAbstractPlottable* TRxChart::TSeries::Plottable() const {
    if (Graph) return Graph;
    return Arrows;
}

TBounds TRxChart::TSeries::KeyBounds() const { return Graph ? Graph->Keys() : Arrows->Keys(); }

TBounds TRxChart::TSeries::ValueBounds() const {
    return Graph ? Graph->Values() : Arrows->Values();
}

TRxChart::TRxChart(bool isXY, QWidget* parent) : QCustomPlot(parent), isXY_(isXY) {
    setAutoAddPlottableToLegend(false);
    setNoAntialiasingOnDrag(true);
    // Room for the toolbar above the legend and the plot.
    plotLayout()->setMargins(QMargins(0, kToolbarBand, 0, 0));
    axisRect()->insetLayout()->take(legend);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowSpacing(0);
    // A layout gives a column no more room than the smallest maximum of its elements, and an empty
    // legend's maximum is its margins: unbounded, the plot keeps its cell's size without series.
    legend->setMaximumSize(QWIDGETSIZE_MAX / 2, QWIDGETSIZE_MAX / 2);
    legend->setVisible(false);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    legend->setSelectableParts(QCPLegend::spNone);
    legend->setMargins(QMargins(4, 2, 4, 2));
    xAxis2->setTickLabels(false);
    xAxis2->setTicks(false);
    xAxis2->setBasePen(Qt::NoPen);
    setSelectionRectMode(QCP::srmCustom);
    connect(
        selectionRect(), &QCPSelectionRect::accepted, this,
        [this](const QRect& rect, QMouseEvent*) { DragZoom(rect.topLeft(), rect.bottomRight()); });
    connect(this, &QCustomPlot::legendClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
                auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
                if (!entry) return;
                entry->plottable()->setVisible(!entry->plottable()->visible());
                // Automatic ranges follow the series shown.
                ApplyAutoRanges(bottomAuto_, leftAuto_);
                replot();
            });
    ApplyPalette();
    SetSpacerTitle(true);
    BuildContextActions();
}

void TRxChart::BuildContextActions() {
    using korvex::ui::ConnectHandler;
    using korvex::ui::NamedAction;
    exportAllAction_ = NamedAction(this, "NExportAllSeries", QStringLiteral("导出全部曲线数据…"));
    saveDataAction_ = NamedAction(this, "NSaveSeriesData", QStringLiteral("保存数据"));
    savePicAction_ = NamedAction(this, "NSaveChartPicture", QStringLiteral("保存图片"));
    ConnectHandler(exportAllAction_, &QAction::triggered, this, &TRxChart::OnChartExportAllClick);
    ConnectHandler(saveDataAction_, &QAction::triggered, this, &TRxChart::OnChartSaveDataClick);
    ConnectHandler(savePicAction_, &QAction::triggered, this, &TRxChart::OnChartSavePicClick);
}

QList<QAction*> TRxChart::ContextActions() const {
    return {exportAllAction_, saveDataAction_, savePicAction_};
}

TRxChart::~TRxChart() = default;

void TRxChart::BuildChartToolbar() {
    const QString name = objectName();
    const auto place = [&](QWidget* w, const char* suffix, TToolbarControl c) {
        w->setObjectName(name + QLatin1String(suffix));
        w->setGeometry(ToolbarGeometry(c));
        w->show();
    };
    BtnConfig = new QPushButton(QStringLiteral("设置"), this);
    place(BtnConfig, "BtnConfig", TToolbarControl::BtnConfig);
    BtnClear = new QPushButton(QStringLiteral("清空"), this);
    place(BtnClear, "BtnClear", TToolbarControl::BtnClear);
    BtnSaveData = new QPushButton(QStringLiteral("保存数据"), this);
    place(BtnSaveData, "BtnSaveData", TToolbarControl::BtnSaveData);
    BtnSavePic = new QPushButton(QStringLiteral("保存图片"), this);
    place(BtnSavePic, "BtnSavePic", TToolbarControl::BtnSavePic);
    DisplayModeCheckBox = new QCheckBox(QStringLiteral("滚动显示"), this);
    place(DisplayModeCheckBox, "DisplayModeCheckBox", TToolbarControl::DisplayModeCheckBox);
    DisplayModeWidthLabel = new QLabel(QStringLiteral("显示宽度"), this);
    place(DisplayModeWidthLabel, "DisplayModeWidthLabel", TToolbarControl::DisplayModeWidthLabel);
    DisplayModeWidthEdit = new QSpinBox(this);
    DisplayModeWidthEdit->setRange(1, 100000000);
    DisplayModeWidthEdit->setValue(100);
    place(DisplayModeWidthEdit, "DisplayModeWidthEdit", TToolbarControl::DisplayModeWidthEdit);

    // Frames read the two settings as they were last set.
    width_ = DisplayModeWidthEdit->value();
    connect(DisplayModeCheckBox, &QCheckBox::toggled, this, [this](bool on) { scrolling_ = on; });
    connect(DisplayModeWidthEdit, &QSpinBox::valueChanged, this,
            [this](int width) { width_ = width; });
    using korvex::ui::ConnectHandler;
    ConnectHandler(BtnClear, &QPushButton::clicked, this, &TRxChart::OnChartClearClick);
    ConnectHandler(BtnSaveData, &QPushButton::clicked, this, &TRxChart::OnChartSaveDataClick);
    ConnectHandler(BtnSavePic, &QPushButton::clicked, this, &TRxChart::OnChartSavePicClick);
    ConnectHandler(DisplayModeCheckBox, &QCheckBox::clicked, this, &TRxChart::OnChartDispModeClick);
    ConnectHandler(DisplayModeWidthEdit, &QSpinBox::valueChanged, this,
                   &TRxChart::OnChartDispModeWidthChanged);
}

TRxChart::TSeries& TRxChart::AddSeries(std::unique_ptr<TSeriesInfo> info) {
    auto series = std::make_unique<TSeries>();
    series->Info = std::move(info);
    if (isXY_) {
        series->Arrows = new TArrowSeries(xAxis, yAxis);
        series->Arrows->SetPointLimit(pointLimit_);
    } else {
        series->Graph = new TFastLineSeries(xAxis, yAxis);
        series->Graph->SetPointLimit(pointLimit_);
    }
    legend->addItem(new TTickLegendItem(legend, series->Plottable()));
    legend->setVisible(true);
    series_.push_back(std::move(series));
    MarkChanged();
    return *series_.back();
}

void TRxChart::RemoveSeries(int i) {
    QCPAbstractPlottable* plottable = Series(i).Plottable();
    removePlottable(plottable);
    series_.erase(series_.begin() + i);
    legend->setVisible(!series_.empty());
    MarkChanged();
}

void TRxChart::SetSeriesLook(int i, const QColor& color) {
    TSeries& s = Series(i);
    s.Plottable()->setName(SeriesTitle(*s.Info));
    s.Plottable()->setPen(QPen(color, 1));
    if (s.Arrows) s.Arrows->SetArrowsShown(s.ArrowInfo().ArrowsShown);
    MarkChanged();
}

void TRxChart::SetPointLimit(qsizetype limit) {
    pointLimit_ = std::max<qsizetype>(0, limit);
    for (auto& s : series_) {
        if (s->Graph) s->Graph->SetPointLimit(pointLimit_);
        if (s->Arrows) s->Arrows->SetPointLimit(pointLimit_);
    }
    MarkChanged();
}

void TRxChart::SetAxisTitles(const QString& left, const QString& bottom) {
    yAxis->setLabel(left);
    xAxis->setLabel(bottom);
    MarkChanged();
}

QString TRxChart::LeftAxisTitle() const { return yAxis->label(); }
QString TRxChart::BottomAxisTitle() const { return xAxis->label(); }

void TRxChart::SetSpacerTitle(bool on) {
    xAxis2->setVisible(on);
    xAxis2->setLabel(on ? QStringLiteral(" ") : QString());
    QFont font = xAxis2->labelFont();
    font.setPixelSize(22);
    xAxis2->setLabelFont(font);
    MarkChanged();
}

bool TRxChart::HasSpacerTitle() const { return xAxis2->visible() && xAxis2->label() == " "; }

bool TRxChart::TakeFrame(int i, bool xSide, const CAN_msg& msg, int64_t timeUs, double& m) {
    TSeries& s = Series(i);
    bool ok = true;
    try {
        if (isXY_)
            AddXYPoint(s, msg, !xSide);
        else
            AddYTPoint(s, msg, timeUs);
    } catch (const TChartError&) {
        ok = false;
    }
    // Only the scrolling window needs the largest X.
    if (scrolling_) {
        const TBounds x = s.KeyBounds();
        if (!x.Empty && x.Hi >= m) m = x.Hi;
    }
    return ok;
}

void TRxChart::AfterFrame(double m) {
    ApplyAxisStep(AxisAfterFrame(scrolling_, width_, Zoomed, m));
}

void TRxChart::AddYTPoint(TSeries& series, const CAN_msg& msg, int64_t timeUs) {
    const std::optional<double> value = SeriesYValue(*series.Info, msg.Data, msg.Len);
    if (!value) return;
    if (!timeAxis_) {
        series.Graph->Append(*value);
    } else {
        if (!timeOriginUs_) timeOriginUs_ = timeUs;
        double key = static_cast<double>(timeUs - *timeOriginUs_) / 1e6;
        // A line never runs back in time, even when the clock is set back.
        const TBounds keys = series.Graph->Keys();
        if (!keys.Empty) key = std::max(key, keys.Hi);
        series.Graph->AppendAt(key, *value);
    }
    MarkChanged();
}

void TRxChart::BreakLines() {
    for (auto& s : series_) {
        if (s->Graph) s->Graph->BreakLine();
        // A value from before the break is not paired with one from after it.
        if (s->Arrows) s->ArrowInfo().ResetPairing();
    }
}

void TRxChart::SetTimeAxis(bool on) {
    on = on && !isXY_;
    if (on == timeAxis_) return;
    timeAxis_ = on;
    // Sample numbers and seconds do not go on one axis.
    for (auto& s : series_)
        if (s->Graph) s->Graph->ClearPoints();
    timeOriginUs_.reset();
    MarkChanged();
}

void TRxChart::AddXYPoint(TSeries& series, const CAN_msg& msg, bool ySide) {
    TArrowSeriesInfo& info = series.ArrowInfo();
    std::optional<TXYPoint> pair;
    if (ySide) {
        const std::optional<double> y = SeriesYValue(info, msg.Data, msg.Len);
        if (!y) return;
        pair = info.OfferY(*y);
    } else {
        pair = info.OfferX(GetSeriesRawValue(info, msg.Data, true));
    }
    if (!pair) return;
    series.Arrows->AddPoint(*pair);
    MarkChanged();
}

std::optional<double> TRxChart::LargestX() const {
    TBounds b;
    for (const auto& s : series_) b.Add(s->KeyBounds());
    if (b.Empty) return std::nullopt;
    return b.Hi;
}

TBounds TRxChart::VisibleBounds(bool x) const {
    TBounds b;
    for (const auto& s : series_)
        if (s->Plottable()->visible()) b.Add(x ? s->KeyBounds() : s->ValueBounds());
    return b;
}

void TRxChart::ApplyAutoRanges(bool bottom, bool left) {
    const auto fit = [](QCPAxis* axis, const TBounds& b) {
        if (b.Empty) return;
        QCPRange range(b.Lo, b.Hi);
        // A single value still needs a span to be drawn around.
        if (b.Lo == b.Hi) range = QCPRange(b.Lo - 1, b.Hi + 1);
        if (axis->range() != range) axis->setRange(range);
    };
    if (bottom) fit(xAxis, VisibleBounds(true));
    if (left) fit(yAxis, VisibleBounds(false));
}

void TRxChart::ApplyAxisStep(const TAxisStep& step) {
    // Automatic ranges are worked out when the chart is drawn; a new point marks it changed.
    const auto setAuto = [this](bool& axis) {
        if (!axis) MarkChanged();
        axis = true;
    };
    switch (step.Mode) {
        case TAxisMode::Keep:
            break;
        case TAxisMode::AutoBoth:
            setAuto(bottomAuto_);
            setAuto(leftAuto_);
            break;
        case TAxisMode::AutoBottom:
            setAuto(bottomAuto_);
            break;
        case TAxisMode::Window:
            bottomAuto_ = false;
            if (xAxis->range() != QCPRange(step.Lo, step.Hi)) {
                xAxis->setRange(step.Lo, step.Hi);
                MarkChanged();
            }
            break;
    }
}

QCPRange TRxChart::BottomRange() const {
    const_cast<TRxChart*>(this)->ApplyAutoRanges(bottomAuto_, false);
    return xAxis->range();
}

QCPRange TRxChart::LeftRange() const {
    const_cast<TRxChart*>(this)->ApplyAutoRanges(false, leftAuto_);
    return yAxis->range();
}

std::vector<double> TRxChart::YTValues(int i) const {
    std::vector<double> values;
    const TFastLineSeries* graph = series_[static_cast<size_t>(i)]->Graph;
    if (!graph) return values;
    for (const QCPGraphData& point : graph->Points()) values.push_back(point.value);
    return values;
}

std::vector<long long> TRxChart::YTTimesUs(int i) const {
    std::vector<long long> times;
    const TFastLineSeries* graph = series_[static_cast<size_t>(i)]->Graph;
    if (!graph) return times;
    for (const QCPGraphData& point : graph->Points())
        times.push_back(std::llround(point.key * 1e6));
    return times;
}

long long TRxChart::YTFirstNumber(int i) const {
    const QCPGraph* graph = series_[static_cast<size_t>(i)]->Graph;
    if (!graph || graph->data()->isEmpty()) return 1;
    return static_cast<long long>(graph->data()->constBegin()->key) + 1;
}

bool TRxChart::RefreshIfChanged() {
    if (!changed_ || !isVisible()) return false;
    changed_ = false;
    ApplyAutoRanges(bottomAuto_, leftAuto_);
    replot();
    return true;
}

void TRxChart::DragZoom(QPoint from, QPoint to) {
    switch (ZoomGestureOf(from, to)) {
        case TZoomGesture::None:
            return;
        case TZoomGesture::Zoom:
            xAxis->setRange(xAxis->pixelToCoord(from.x()), xAxis->pixelToCoord(to.x()));
            yAxis->setRange(yAxis->pixelToCoord(from.y()), yAxis->pixelToCoord(to.y()));
            bottomAuto_ = leftAuto_ = false;
            OnChartZoom();
            break;
        case TZoomGesture::Undo:
            UndoZoom();
            return;
    }
    MarkChanged();
    RefreshIfChanged();
}

void TRxChart::WheelZoom(QPoint at, double steps) {
    const TWheelTarget target = WheelTargetOf(axisRect()->rect(), at);
    const bool x = (target == TWheelTarget::Both || target == TWheelTarget::Bottom) && !scrolling_;
    const bool y = target == TWheelTarget::Both || target == TWheelTarget::Left;
    if ((!x && !y) || steps == 0) return;
    // From what is shown: automatic ranges are otherwise worked out only when drawn.
    ApplyAutoRanges(bottomAuto_, leftAuto_);
    const double factor = WheelZoomFactor(steps);
    if (x) {
        xAxis->scaleRange(factor, xAxis->pixelToCoord(at.x()));
        bottomAuto_ = false;
    }
    if (y) {
        yAxis->scaleRange(factor, yAxis->pixelToCoord(at.y()));
        leftAuto_ = false;
    }
    OnChartZoom();
    MarkChanged();
    RefreshIfChanged();
}

void TRxChart::UndoZoom() {
    bottomAuto_ = leftAuto_ = true;
    OnChartUndoZoom();
    MarkChanged();
    RefreshIfChanged();
}

void TRxChart::OnChartZoom() { Zoomed = true; }

void TRxChart::OnChartUndoZoom() { Zoomed = false; }

void TRxChart::OnChartClearClick() {
    timeOriginUs_.reset();
    for (auto& s : series_) {
        if (s->Graph) s->Graph->ClearPoints();
        if (s->Arrows) {
            s->Arrows->Clear();
            s->ArrowInfo().ResetPairing();
        }
    }
    MarkChanged();
    RefreshIfChanged();
}

void TRxChart::OnChartDispModeClick() {
    const bool open = PortOpen && PortOpen();
    const double width = DisplayModeWidthEdit->value();
    ApplyAxisStep(AxisAfterScrollingClicked(
        !series_.empty(), open, DisplayModeCheckBox->isChecked(), width, LargestX().value_or(0)));
    RefreshIfChanged();
}

void TRxChart::OnChartDispModeWidthChanged() {
    const bool open = PortOpen && PortOpen();
    ApplyAxisStep(
        AxisAfterWidthChanged(open, DisplayModeWidthEdit->value(), LargestX().value_or(0)));
    RefreshIfChanged();
}

QString TRxChart::AskSaveFileName(const QString& title, const QString& filter) {
    const auto choice = korvex::ui::ChooseFile({this, title, {filter}, true});
    return choice ? choice->path : QString();
}

void TRxChart::OnChartSaveDataClick() {
    for (int i = 0; i < SeriesCount(); ++i) {
        const QString title = QStringLiteral("保存第%1条曲线的数据").arg(i + 1);
        const QString chosen = AskSaveFileName(title, QStringLiteral("文本文档(.txt) (*.txt)"));
        if (chosen.isEmpty()) continue;
        const TSeries& s = Series(i);
        QByteArray lines;
        if (s.Arrows)
            lines = XYDataLines(s.Arrows->Points());
        else if (timeAxis_)
            lines = YTTimeDataLines(YTTimesUs(i), YTValues(i));
        else
            lines = YTDataLines(YTValues(i), YTFirstNumber(i));
        WriteFileBytes(WithSuffix(chosen, QStringLiteral(".txt")), lines);
    }
}

void TRxChart::OnChartExportAllClick() {
    if (series_.empty()) return;
    const QString chosen = AskSaveFileName(QStringLiteral("导出全部曲线数据"),
                                           QStringLiteral("CSV文件(.csv) (*.csv)"));
    if (chosen.isEmpty()) return;
    WriteFileBytes(WithSuffix(chosen, QStringLiteral(".csv")), AllSeriesCsv());
}

QByteArray TRxChart::AllSeriesCsv() const {
    if (isXY_) {
        std::vector<TXYCsvSeries> columns;
        for (const auto& s : series_) {
            const QString& name = s->Info->SeriesName;
            columns.push_back(
                {name + QStringLiteral(" X"),
                 CsvColumnHeader(name + QStringLiteral(" Y"), SeriesValueUnit(*s->Info)),
                 &s->Arrows->Points()});
        }
        return XYCsv(columns);
    }
    std::vector<TYTCsvSeries> columns;
    for (int i = 0; i < SeriesCount(); ++i) {
        const TSeriesInfo& info = *series_[static_cast<size_t>(i)]->Info;
        TYTCsvSeries column{CsvColumnHeader(info.SeriesName, SeriesValueUnit(info)),
                            YTValues(i),
                            {},
                            YTFirstNumber(i)};
        if (timeAxis_) column.TimesUs = YTTimesUs(i);
        columns.push_back(std::move(column));
    }
    return timeAxis_ ? YTTimeCsv(columns) : YTSampleCsv(columns);
}

void TRxChart::OnChartSavePicClick() {
    // The first filter is the one chosen at the start: BMP stays the default.
    static const QStringList kFilters = {
        QStringLiteral("BMP图像(.bmp) (*.bmp)"), QStringLiteral("PNG图像(.png) (*.png)"),
        QStringLiteral("SVG图像(.svg) (*.svg)"), QStringLiteral("PDF文档(.pdf) (*.pdf)")};
    const auto choice = korvex::ui::ChooseFile({this, QString(), kFilters, true});
    if (!choice) return;
    const auto chosen = static_cast<TPictureKind>(std::clamp(choice->filter, 0, 3));
    const TPictureFile file = PictureFileOf(choice->path, chosen);
    WriteFileBytes(file.Name, PictureBytes(file.Kind));
}

QByteArray TRxChart::PictureBytes(TPictureKind kind) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int w = width();
    const int h = height();
    // The picture shows the chart alone: the band kept for the toolbar goes to the plot.
    const auto render = [&](QCPPainter& painter) {
        const QMargins band = plotLayout()->margins();
        plotLayout()->setMargins(QMargins());
        ApplyAutoRanges(bottomAuto_, leftAuto_);
        toPainter(&painter, w, h);
        plotLayout()->setMargins(band);
        // Clicks on the legend and zoom drags go by the layout on screen.
        updateLayout();
    };
    // Vector formats: no pixmap caching, so lines and text stay vectors.
    const auto vectorized = [](QCPPainter& painter) {
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
    };
    switch (kind) {
        case TPictureKind::Bmp:
        case TPictureKind::Png: {
            QImage image(size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QCPPainter painter(&image);
                render(painter);
            }
            image.save(&buffer, kind == TPictureKind::Bmp ? "BMP" : "PNG");
            break;
        }
        case TPictureKind::Svg: {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(size());
            svg.setViewBox(QRect(QPoint(0, 0), size()));
            svg.setTitle(objectName());
            QCPPainter painter(&svg);
            vectorized(painter);
            render(painter);
            break;
        }
        case TPictureKind::Pdf: {
            QPdfWriter pdf(&buffer);
            // One page the size of the chart, a point per pixel.
            pdf.setResolution(72);
            pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
            pdf.setPageMargins(QMarginsF());
            pdf.setCreator(QCoreApplication::applicationName());
            QCPPainter painter(&pdf);
            vectorized(painter);
            render(painter);
            break;
        }
    }
    return bytes;
}

void TRxChart::changeEvent(QEvent* event) {
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        ApplyPalette();
        MarkChanged();
        RefreshIfChanged();
    }
}

void TRxChart::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    MarkChanged();
}

void TRxChart::contextMenuEvent(QContextMenuEvent* event) {
    exportAllAction_->setEnabled(!series_.empty());
    saveDataAction_->setEnabled(!series_.empty());
    QMenu menu(this);
    menu.addActions(ContextActions());
    menu.exec(event->globalPos());
}

bool TRxChart::OnLegendEntry(QPoint at) const {
    for (int i = 0; i < legend->itemCount(); ++i)
        if (legend->item(i)->outerRect().contains(at)) return true;
    return false;
}

void TRxChart::mousePressEvent(QMouseEvent* event) {
    // On a legend entry a press is the start of a click on its tick box, not of a zoom drag; only
    // the left button drags a zoom (the right one opens the context menu, which takes the release).
    const bool zoomDrag = event->button() == Qt::LeftButton && !OnLegendEntry(event->pos());
    setSelectionRectMode(zoomDrag ? QCP::srmCustom : QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
}

void TRxChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    if (axisRect()->rect().contains(event->pos()) && !OnLegendEntry(event->pos())) UndoZoom();
}

void TRxChart::wheelEvent(QWheelEvent* event) {
    WheelZoom(event->position().toPoint(), event->angleDelta().y() / 120.0);
    event->accept();
}

void TRxChart::ApplyPalette() {
    const QPalette& p = palette();
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, p.color(QPalette::Base));
    gradient.setColorAt(1, p.color(QPalette::Window));
    backgroundBrush_ = QBrush(gradient);
    setBackground(backgroundBrush_);
    const QColor text = p.color(QPalette::WindowText);
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        if (axis != xAxis2) axis->setBasePen(QPen(text));
        axis->setTickPen(QPen(text));
        axis->setSubTickPen(QPen(text));
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(p.color(QPalette::Mid), 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(p.color(QPalette::Mid), 0, Qt::SolidLine));
    }
    QColor legendBack = p.color(QPalette::Base);
    legendBack.setAlpha(200);
    legend->setBrush(legendBack);
    legend->setBorderPen(QPen(p.color(QPalette::Mid)));
    legend->setTextColor(text);
}
