#include "editchartseriesfrm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <limits>

#include "application.h"
#include "data_types.h"
#include "editor_checks.h"
#include "grid_delegates.h"
#include "message_box.h"
#include "rx_chart_pages.h"
#include "rx_statements.h"
#include "store.h"
#include "store_query.h"

namespace {

const QString kWarning = QStringLiteral("警告");
constexpr int kInfoColumn = 12;
constexpr int kStateColumn = 13;
constexpr int kColorColumn = 11;
constexpr int kArrowsColumn = 14;
constexpr int kGridMinimumWidth = 720;

TSeriesInfo* RowInfo(const QTableWidget* grid, int row) {
    const QTableWidgetItem* item = grid->item(row, kInfoColumn);
    return item ? static_cast<TSeriesInfo*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

QString PositionsText(const std::optional<QList<int>>& items) {
    return items ? ListToStr(*items) : QString();
}

stmt::TRxSeriesValues RowValues(const QTableWidget* grid, int row) {
    const auto cell = [&](int c) { return CellText(grid, row, c); };
    return {cell(0), PadId(cell(1)), cell(2), cell(3), cell(4),  cell(5),
            cell(6), cell(7),        cell(8), cell(9), cell(10), cell(11)};
}

QStringList DataTypeNames() {
    QStringList names;
    for (const TDataType& t : DataTypes()) names << QLatin1String(t.Name);
    return names;
}

}  // namespace

TEditChartSeriesForm::TEditChartSeriesForm(TRxChartPages& pages, QWidget* parent)
    : QDialog(parent), pages_(pages) {
    setObjectName("EditChartSeriesForm");
    setWindowTitle(QStringLiteral("修改曲线属性"));
    setAttribute(Qt::WA_DeleteOnClose);
    const auto axisEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(kNamePattern), edit));
        return edit;
    };
    cxTextEditBottomAxis = axisEdit("cxTextEditBottomAxis");
    cxTextEditLeftAxis = axisEdit("cxTextEditLeftAxis");
    cxSpinEditPointLimit = new QSpinBox(this);
    cxSpinEditPointLimit->setObjectName("cxSpinEditPointLimit");
    cxSpinEditPointLimit->setRange(0, std::numeric_limits<int>::max());
    cxSpinEditPointLimit->setSingleStep(100000);
    cxSpinEditPointLimit->setGroupSeparatorShown(true);
    cxSpinEditPointLimit->setSpecialValueText(QStringLiteral("全部"));
    cxSpinEditPointLimit->setToolTip(
        QStringLiteral("每条曲线只保留最新的这么多个点；全部：不删除旧点"));

    cxGrid1TableView1 = new QTableWidget(0, kSeriesColumns, this);
    QTableWidget* grid = cxGrid1TableView1;
    grid->setObjectName("cxGrid1TableView1");
    grid->setHorizontalHeaderLabels(kSeriesCaptions);
    grid->setColumnHidden(kInfoColumn, true);
    grid->setColumnHidden(kStateColumn, true);
    grid->setItemDelegateForColumn(0, new TPatternDelegate(kNamePattern, grid));
    const QString id = QStringLiteral("[0-9a-fA-F]{1,8}");
    const QString items = QStringLiteral("[0-7](,[0-7]){0,7}");
    const QStringList formats = {QStringLiteral("标准帧"), QStringLiteral("扩展帧")};
    for (int c : {1, 5}) grid->setItemDelegateForColumn(c, new TPatternDelegate(id, grid));
    for (int c : {2, 6}) grid->setItemDelegateForColumn(c, new TPatternDelegate(items, grid));
    for (int c : {3, 7})
        grid->setItemDelegateForColumn(c, new TListDelegate(DataTypeNames(), grid));
    for (int c : {4, 8}) grid->setItemDelegateForColumn(c, new TListDelegate(formats, grid));
    grid->setItemDelegateForColumn(
        9, new TPatternDelegate(QStringLiteral("-?([1-9][0-9]*(\\.[0-9]*)?|0\\.[0-9]*[1-9][0-9]*)"),
                                grid));
    grid->setItemDelegateForColumn(
        10, new TPatternDelegate(QStringLiteral("-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)"), grid));
    grid->setItemDelegateForColumn(kColorColumn, new TColorSwatchDelegate(grid));
    grid->setItemDelegateForColumn(kArrowsColumn,
                                   new TPatternDelegate(QStringLiteral("[1-9][0-9]{0,6}"), grid));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setMinimumSize(kGridMinimumWidth, 200);
    // An empty grid says how to add a series.
    auto* hint = new QLabel(QStringLiteral("点击左下角的 + 按钮添加曲线"), grid->viewport());
    hint->setObjectName("cxGrid1TableView1Hint");
    hint->move(8, 8);
    hint->adjustSize();
    const auto showHint = [grid, hint] { hint->setVisible(grid->rowCount() == 0); };
    connect(grid->model(), &QAbstractItemModel::rowsInserted, hint, showHint);
    connect(grid->model(), &QAbstractItemModel::rowsRemoved, hint, showHint);
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || item->column() == kInfoColumn || item->column() == kStateColumn) return;
        if (RowState(item->row()) == Unchanged) SetRowState(item->row(), Changed);
    });
    const TGridNavigator nav = MakeGridNavigator(grid, this);
    using korvex::ui::ConnectHandler;
    ConnectHandler(nav.Append, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxGrid1TableView1DataControllerNewRecord);
    ConnectHandler(nav.Delete, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxGrid1TableView1DataControllerBeforeDelete);

    cxButtonOK = new QPushButton(QStringLiteral("确定"), this);
    cxButtonOK->setObjectName("cxButtonOK");
    cxButtonOK->setDefault(true);
    cxButtonCancle = new QPushButton(QStringLiteral("取消"), this);
    cxButtonCancle->setObjectName("cxButtonCancle");
    ConnectHandler(cxButtonOK, &QPushButton::clicked, this, &TEditChartSeriesForm::cxButtonOKClick);
    ConnectHandler(cxButtonCancle, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxButtonCancleClick);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("横坐标："), this), 0, 0);
    fields->addWidget(cxTextEditBottomAxis, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("纵坐标："), this), 0, 2);
    fields->addWidget(cxTextEditLeftAxis, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("保留点数："), this), 0, 4);
    fields->addWidget(cxSpinEditPointLimit, 0, 5);
    auto* navRow = new QHBoxLayout;
    navRow->addWidget(nav.Append);
    navRow->addWidget(nav.Delete);
    navRow->addStretch(1);
    navRow->addWidget(cxButtonOK);
    navRow->addWidget(cxButtonCancle);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid, 1);
    layout->addLayout(navRow);
}

int TEditChartSeriesForm::RowState(int row) const {
    return CellText(cxGrid1TableView1, row, kStateColumn).toInt();
}

void TEditChartSeriesForm::SetRowState(int row, int state) {
    const bool was = loading_;
    loading_ = true;
    SetCellText(cxGrid1TableView1, row, kStateColumn, QString::number(state));
    loading_ = was;
}

// The cell keeps the stored number; its delegate shows the colour.
void TEditChartSeriesForm::SetColorCell(int row, const QColor& color) {
    SetCellText(cxGrid1TableView1, row, kColorColumn, ColorToText(color));
    QTableWidgetItem* item = cxGrid1TableView1->item(row, kColorColumn);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

QList<QColor> TEditChartSeriesForm::RowColors() const {
    QList<QColor> colors;
    for (int r = 0; r < cxGrid1TableView1->rowCount(); ++r) {
        const QString text = CellText(cxGrid1TableView1, r, kColorColumn);
        if (!text.isEmpty()) colors << ColorFromText(text);
    }
    return colors;
}

void TEditChartSeriesForm::SetChart(TRxChart* chart) {
    chart_ = chart;
    QTableWidget* grid = cxGrid1TableView1;
    loading_ = true;
    cxTextEditLeftAxis->setText(chart->LeftAxisTitle());
    cxTextEditBottomAxis->setText(chart->BottomAxisTitle());
    cxSpinEditPointLimit->setValue(static_cast<int>(
        std::min<qsizetype>(chart->PointLimit(), cxSpinEditPointLimit->maximum())));
    for (int c : {1, 2, 3, 4, kArrowsColumn}) grid->setColumnHidden(c, !chart->IsXY());
    grid->setRowCount(0);
    for (int i = 0; i < chart->SeriesCount(); ++i) {
        const TRxChart::TSeries& s = chart->Series(i);
        const TSeriesInfo& info = *s.Info;
        QStringList cells(kSeriesColumns);
        cells[0] = info.SeriesName;
        if (chart->IsXY()) {
            const TArrowSeriesInfo& arrow = s.ArrowInfo();
            cells[1] = arrow.XID;
            cells[2] = PositionsText(arrow.XItem);
            cells[3] = arrow.XDataType;
            cells[4] = arrow.XFormat;
            cells[kArrowsColumn] = QString::number(arrow.ArrowsShown);
        }
        cells[5] = info.YID;
        cells[6] = PositionsText(info.YItem);
        cells[7] = info.YDataType;
        cells[8] = info.YFormat;
        cells[9] = info.K;
        cells[10] = info.B;
        cells[kStateColumn] = QString::number(Unchanged);
        grid->insertRow(i);
        for (int c = 0; c < kSeriesColumns; ++c) SetCellText(grid, i, c, cells[c]);
        SetColorCell(i, s.Plottable()->pen().color());
        grid->item(i, kInfoColumn)->setData(Qt::UserRole, QVariant::fromValue<void*>(s.Info.get()));
    }
    loading_ = false;
    // Room for every column shown, so that none of an X-Y chart's hides behind the scroll bar.
    int width = 2 * grid->frameWidth() + grid->verticalHeader()->sizeHint().width() +
                grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    grid->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    for (int c = 0; c < kSeriesColumns; ++c)
        if (!grid->isColumnHidden(c)) width += grid->horizontalHeader()->sectionSize(c);
    grid->setMinimumWidth(std::max(kGridMinimumWidth, width));
}

void TEditChartSeriesForm::cxGrid1TableView1DataControllerNewRecord() {
    QTableWidget* grid = cxGrid1TableView1;
    loading_ = true;
    const int r = grid->rowCount();
    grid->insertRow(r);
    for (int c = 0; c < kSeriesColumns; ++c) SetCellText(grid, r, c, QString());
    SetCellText(grid, r, 9, QStringLiteral("1"));
    SetCellText(grid, r, 10, QStringLiteral("0"));
    SetCellText(grid, r, kArrowsColumn, QString::number(kDefaultArrowsShown));
    SetCellText(grid, r, kStateColumn, QString::number(New));
    SetColorCell(r, NextSeriesColor(RowColors()));
    loading_ = false;
    grid->setCurrentCell(r, 0);
}

int TEditChartSeriesForm::SeriesIndex(const TSeriesInfo* info) const {
    for (int i = 0; i < chart_->SeriesCount(); ++i)
        if (chart_->Series(i).Info.get() == info) return i;
    return -1;
}

void TEditChartSeriesForm::cxGrid1TableView1DataControllerBeforeDelete() {
    QTableWidget* grid = cxGrid1TableView1;
    const int r = grid->currentRow();
    if (r < 0) return;
    if (TSeriesInfo* info = RowInfo(grid, r)) {
        TStoreQuery query(pages_.Store());
        ExecQuery(query, stmt::DeleteRxSeries(info->ID));
        if (const int i = SeriesIndex(info); i >= 0) chart_->RemoveSeries(i);
        chart_->RefreshIfChanged();
    }
    grid->removeRow(r);
}

void TEditChartSeriesForm::ShowFailure(const TCheckFailure& failure) {
    korvex::ui::ShowMessage(this, kWarning, failure.Message, QMessageBox::Information);
    if (failure.Focus == TCheckFailure::BottomAxis) cxTextEditBottomAxis->setFocus();
    if (failure.Focus == TCheckFailure::LeftAxis) cxTextEditLeftAxis->setFocus();
    if (failure.Focus == TCheckFailure::Cell)
        cxGrid1TableView1->setCurrentCell(failure.Row, failure.Column);
}

void TEditChartSeriesForm::cxButtonOKClick() {
    QTableWidget* grid = cxGrid1TableView1;
    chart_->SetAxisTitles(cxTextEditLeftAxis->text(), cxTextEditBottomAxis->text());
    TSeriesFormValues form;
    form.BottomAxis = cxTextEditBottomAxis->text();
    form.LeftAxis = cxTextEditLeftAxis->text();
    form.IsXY = chart_->IsXY();
    const int rows = grid->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < kSeriesColumns; ++c) row << CellText(grid, r, c);
        form.Rows.push_back(row);
    }
    if (auto failure = CheckSeriesForm(form)) {
        ShowFailure(*failure);
        return;
    }
    auto* sheet = qobject_cast<TRxPageSheet*>(chart_->parentWidget());
    const int pageId = sheet && sheet->Info ? sheet->Info->ID : 0;
    const int chartId = chart_->Info ? chart_->Info->ID : 0;

    // The store first, in one transaction: the chart changes only once all rows are stored.
    std::vector<int> newIds(static_cast<size_t>(rows), 0);
    TStoreQuery query(pages_.Store());
    const int pointLimit = cxSpinEditPointLimit->value();
    pages_.Store().RunInTransaction([&] {
        ExecQuery(query, stmt::UpdateRxChartSeriesNum(chartId, rows));
        ExecQuery(query, stmt::UpdateRxChartPointLimit(chartId, QString::number(pointLimit)));
        for (int r = 0; r < rows; ++r) {
            stmt::TRxSeriesValues values = RowValues(grid, r);
            values.YID = PadId(values.YID);
            int id = 0;
            if (RowState(r) == New) {
                ExecQuery(query, chart_->IsXY() ? stmt::InsertXySeries(chartId, pageId, values)
                                                : stmt::InsertYtSeries(chartId, pageId, values));
                OpenQuery(query, stmt::SelectMaxRxSeriesId());
                id = newIds[static_cast<size_t>(r)] = query.AsInteger("Max_ID");
                CloseQuery(query);
            } else if (RowState(r) == Changed) {
                id = RowInfo(grid, r)->ID;
                ExecQuery(query, chart_->IsXY() ? stmt::UpdateXySeries(id, values)
                                                : stmt::UpdateYtSeries(id, values));
            }
            if (id != 0 && chart_->IsXY())
                ExecQuery(query,
                          stmt::UpdateRxSeriesArrowsShown(id, CellText(grid, r, kArrowsColumn)));
        }
    });

    chart_->SetPointLimit(pointLimit);
    if (chart_->Info) chart_->Info->PointLimit = pointLimit;

    chart_->SetSpacerTitle(rows == 0);
    for (int r = 0; r < rows; ++r) {
        const int state = RowState(r);
        if (state == Unchanged) continue;
        TSeriesInfo* info = RowInfo(grid, r);
        if (state == New) {
            std::unique_ptr<TSeriesInfo> made;
            if (chart_->IsXY())
                made = std::make_unique<TArrowSeriesInfo>();
            else
                made = std::make_unique<TSeriesInfo>();
            made->ID = newIds[static_cast<size_t>(r)];
            info = made.get();
            chart_->AddSeries(std::move(made));
            grid->item(r, kInfoColumn)->setData(Qt::UserRole, QVariant::fromValue<void*>(info));
        }
        const QString xItems = CellText(grid, r, 2);
        const QString yItems = CellText(grid, r, 6);
        if (auto* arrow = dynamic_cast<TArrowSeriesInfo*>(info)) {
            arrow->XID = PadId(CellText(grid, r, 1));
            arrow->XDataType = CellText(grid, r, 3);
            arrow->XFormat = CellText(grid, r, 4);
            if (!xItems.isEmpty()) arrow->XItem = StrToList(xItems);
            arrow->ArrowsShown = std::max(1, CellText(grid, r, kArrowsColumn).toInt());
        }
        info->SeriesName = CellText(grid, r, 0);
        info->YID = PadId(CellText(grid, r, 5));
        info->YDataType = CellText(grid, r, 7);
        info->YFormat = CellText(grid, r, 8);
        info->K = CellText(grid, r, 9);
        info->B = CellText(grid, r, 10);
        if (!yItems.isEmpty()) info->YItem = StrToList(yItems);
        info->Prepare();
        chart_->SetSeriesLook(SeriesIndex(info), ColorFromText(CellText(grid, r, kColorColumn)));
        SetRowState(r, Unchanged);
    }
    chart_->RefreshIfChanged();
    close();
}

void TEditChartSeriesForm::cxButtonCancleClick() { close(); }

// A dialog ends by done() when it was shown, by its close event alone when it was not.
void TEditChartSeriesForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TEditChartSeriesForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TEditChartSeriesForm::FormClose() {
    if (formClosed_) return;
    formClosed_ = true;
    pages_.SeriesEditorClosed();
}
