#include "editchartseriesfrm.h"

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
#include <algorithm>
#include <limits>
#include <vector>

#include "application.h"
#include "data_types.h"
#include "editor_checks.h"
#include "grid_delegates.h"
#include "message_box.h"
#include "rx_series.h"
#include "series_colors.h"
#include "signal_picker.h"

namespace {

const QString kWarning = QStringLiteral("警告");
constexpr int kColorColumn = 11;
constexpr int kIdColumn = 12;
constexpr int kArrowsColumn = 14;
constexpr int kGridMinimumWidth = 720;

QStringList DataTypeNames() {
    QStringList names;
    for (const TDataType& t : DataTypes()) names << QLatin1String(t.Name);
    return names;
}

}  // namespace

TEditChartSeriesForm::TEditChartSeriesForm(const TRxChartDef& chart, QWidget* parent,
                                           const TSignalDatabases* databases)
    : QDialog(parent), databases_(databases) {
    setObjectName("EditChartSeriesForm");
    setWindowTitle(QStringLiteral("修改曲线属性"));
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
    grid->setColumnHidden(kIdColumn, true);
    grid->setColumnHidden(13, true);
    grid->setColumnHidden(kSignalFileColumn, true);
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
    const TGridNavigator nav = MakeGridNavigator(grid, this);
    using korvex::ui::ConnectHandler;
    ConnectHandler(nav.Append, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxGrid1TableView1DataControllerNewRecord);
    ConnectHandler(nav.Delete, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxGrid1TableView1DataControllerBeforeDelete);

    cxButtonSignal = new QPushButton(QStringLiteral("数据库信号…"), this);
    cxButtonSignal->setObjectName("cxButtonSignal");
    const bool canPick = databases_ != nullptr && !MessageChoices(*databases_).empty();
    cxButtonSignal->setEnabled(canPick);
    cxButtonSignal->setToolTip(canPick ? QStringLiteral("从已载入的数据库选择曲线的信号")
                                       : QStringLiteral("请先通过“文件 > 导入数据库…”载入数据库"));
    ConnectHandler(cxButtonSignal, &QPushButton::clicked, this,
                   &TEditChartSeriesForm::cxButtonSignalClick);
    cxLabelMissingSignals = new QLabel(this);
    cxLabelMissingSignals->setObjectName("cxLabelMissingSignals");
    cxLabelMissingSignals->setWordWrap(true);
    cxLabelMissingSignals->setVisible(false);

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
    navRow->addWidget(cxButtonSignal);
    navRow->addStretch(1);
    navRow->addWidget(cxButtonOK);
    navRow->addWidget(cxButtonCancle);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid, 1);
    layout->addWidget(cxLabelMissingSignals);
    layout->addLayout(navRow);
    SetChart(chart);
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

void TEditChartSeriesForm::SetChart(const TRxChartDef& chart) {
    chart_ = chart;
    QTableWidget* grid = cxGrid1TableView1;
    cxTextEditLeftAxis->setText(chart.LeftAxisName);
    cxTextEditBottomAxis->setText(chart.BottomAxisName);
    cxSpinEditPointLimit->setValue(
        static_cast<int>(std::min<qsizetype>(chart.PointLimit, cxSpinEditPointLimit->maximum())));
    for (int c : {1, 2, 3, 4, kArrowsColumn}) grid->setColumnHidden(c, !chart.IsXY);
    grid->setRowCount(0);
    for (const TRxSeriesDef& s : chart.Series) {
        QStringList cells(kSeriesColumns);
        cells[0] = s.SeriesName;
        if (chart.IsXY) {
            cells[1] = s.XID;
            cells[2] = PositionsText(s.XItem);
            cells[3] = s.XDataType;
            cells[4] = s.XFormat;
            cells[kArrowsColumn] = QString::number(s.ArrowsShown);
        }
        cells[5] = s.YID;
        cells[6] = PositionsText(s.YItem);
        cells[7] = s.YDataType;
        cells[8] = s.YFormat;
        cells[9] = s.K;
        cells[10] = s.B;
        cells[kSignalColumn] = s.YSignal;
        cells[kSignalFileColumn] = s.YSignalFile;
        cells[kIdColumn] = QString::number(s.ID);
        const int r = grid->rowCount();
        grid->insertRow(r);
        for (int c = 0; c < kSeriesColumns; ++c) SetCellText(grid, r, c, cells[c]);
        SetColorCell(r, ColorFromText(s.Color));
    }
    ShowMissingSignals();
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
    const int r = grid->rowCount();
    grid->insertRow(r);
    for (int c = 0; c < kSeriesColumns; ++c) SetCellText(grid, r, c, QString());
    SetCellText(grid, r, 9, QStringLiteral("1"));
    SetCellText(grid, r, 10, QStringLiteral("0"));
    SetCellText(grid, r, kArrowsColumn, QString::number(kDefaultArrowsShown));
    SetColorCell(r, NextSeriesColor(RowColors()));
    grid->setCurrentCell(r, 0);
}

void TEditChartSeriesForm::cxGrid1TableView1DataControllerBeforeDelete() {
    QTableWidget* grid = cxGrid1TableView1;
    const int r = grid->currentRow();
    if (r < 0) return;
    if (const QString id = CellText(grid, r, kIdColumn); !id.isEmpty()) {
        DeleteSeries(id.toInt());
        std::erase_if(chart_.Series, [&](const TRxSeriesDef& s) { return s.ID == id.toInt(); });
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
    chart_.LeftAxisName = cxTextEditLeftAxis->text();
    chart_.BottomAxisName = cxTextEditBottomAxis->text();
    SetAxisTitles(chart_.LeftAxisName, chart_.BottomAxisName);
    TSeriesFormValues form;
    form.BottomAxis = chart_.BottomAxisName;
    form.LeftAxis = chart_.LeftAxisName;
    form.IsXY = chart_.IsXY;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < kSeriesColumns; ++c) row << CellText(grid, r, c);
        form.Rows.push_back(row);
    }
    if (auto failure = CheckSeriesForm(form)) {
        ShowFailure(*failure);
        return;
    }

    TRxChartDef edited = chart_;
    edited.PointLimit = cxSpinEditPointLimit->value();
    edited.Series.clear();
    for (int r = 0; r < grid->rowCount(); ++r) {
        const auto cell = [&](int c) { return CellText(grid, r, c); };
        // A Y-T row keeps what the store holds on the X side.
        TRxSeriesDef s;
        if (const QString id = cell(kIdColumn); !id.isEmpty()) {
            for (const TRxSeriesDef& was : chart_.Series)
                if (was.ID == id.toInt()) s = was;
        }
        s.SeriesName = cell(0);
        if (chart_.IsXY) {
            s.XID = PadId(cell(1));
            s.XItem = PositionsFromText(cell(2));
            s.XDataType = cell(3);
            s.XFormat = cell(4);
            s.ArrowsShown = std::max(1, cell(kArrowsColumn).toInt());
        }
        s.YID = PadId(cell(5));
        s.YItem = PositionsFromText(cell(6));
        s.YDataType = cell(7);
        s.YFormat = cell(8);
        s.K = cell(9);
        s.B = cell(10);
        s.Color = cell(kColorColumn);
        s.YSignal = cell(kSignalColumn);
        s.YSignalFile = s.YSignal.isEmpty() ? QString() : cell(kSignalFileColumn);
        edited.Series.push_back(std::move(s));
    }
    Apply(edited);
    accept();
}

void TEditChartSeriesForm::cxButtonCancleClick() { reject(); }

TSignalPickerForm* TEditChartSeriesForm::SignalPicker() const { return picker_; }

void TEditChartSeriesForm::cxButtonSignalClick() {
    if (databases_ == nullptr || picker_ != nullptr) return;
    QTableWidget* grid = cxGrid1TableView1;
    if (grid->currentRow() < 0) cxGrid1TableView1DataControllerNewRecord();
    const int row = grid->currentRow();
    const TSideMatch was = CompileSide(PadId(CellText(grid, row, 5)), CellText(grid, row, 8));
    picker_ =
        new TSignalPickerForm(*databases_, static_cast<uint32_t>(std::max<int64_t>(0, was.Id)),
                              was.Fmt == 1, CellText(grid, row, kSignalColumn), this);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker_, &QDialog::accepted, this, [this, row] { TakeSignal(row, *picker_); });
    picker_->setWindowModality(Qt::WindowModal);
    picker_->show();
}

void TEditChartSeriesForm::TakeSignal(int row, const TSignalPickerForm& picker) {
    const TMessageChoice* message = picker.Message();
    const QString signal = picker.Signal();
    QTableWidget* grid = cxGrid1TableView1;
    if (message == nullptr || signal.isEmpty() || row >= grid->rowCount()) return;
    // A name the user typed stays; one that only repeated the previous signal follows the new one.
    const QString name = CellText(grid, row, 0);
    if (name.isEmpty() || name == CellText(grid, row, kSignalColumn))
        SetCellText(grid, row, 0, signal);
    SetCellText(grid, row, 5, PadId(QString::number(message->Id, 16).toUpper()));
    SetCellText(grid, row, 6, QString());
    SetCellText(grid, row, 7, QString());
    SetCellText(grid, row, 8, message->Extended ? kExtendedFrame : kStandardFrame);
    SetCellText(grid, row, kSignalColumn, signal);
    SetCellText(grid, row, kSignalFileColumn, message->File);
    ShowMissingSignals();
}

void TEditChartSeriesForm::ShowMissingSignals() {
    QTableWidget* grid = cxGrid1TableView1;
    QStringList missing;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QString signal = CellText(grid, r, kSignalColumn);
        QTableWidgetItem* item = grid->item(r, kSignalColumn);
        if (item == nullptr) continue;
        const TSideMatch side = CompileSide(PadId(CellText(grid, r, 5)), CellText(grid, r, 8));
        const bool gone =
            !signal.isEmpty() &&
            (databases_ == nullptr || side.Id < 0 ||
             !FindChartSignal(*databases_, static_cast<uint32_t>(side.Id), side.Fmt == 1, signal));
        item->setData(Qt::ForegroundRole, gone ? QVariant(QColor(Qt::red)) : QVariant());
        item->setToolTip(gone ? QStringLiteral("已载入的数据库中没有这个信号，曲线不会画出")
                              : CellText(grid, r, kSignalFileColumn));
        if (gone)
            missing << CellText(grid, r, 0) + QStringLiteral("（") + signal + QStringLiteral("）");
    }
    cxLabelMissingSignals->setText(
        QStringLiteral("已载入的数据库中没有这些曲线的信号，它们不会画出：") +
        missing.join(QStringLiteral("、")));
    cxLabelMissingSignals->setVisible(!missing.isEmpty());
}
