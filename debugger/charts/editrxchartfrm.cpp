#include "editrxchartfrm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "application.h"
#include "editor_checks.h"
#include "grid_delegates.h"
#include "message_box.h"

namespace {

const QString kWarning = QStringLiteral("警告");
constexpr int kIdColumn = 0;

}  // namespace

TEditRxChartForm::TEditRxChartForm(const TRxPageDef& page, QStringList otherCaptions,
                                   QWidget* parent)
    : QDialog(parent), otherCaptions_(std::move(otherCaptions)) {
    setObjectName("EditRxChartForm");
    cxTextEditName = new QLineEdit(this);
    cxTextEditName->setObjectName("cxTextEditName");
    cxTextEditName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(kNamePattern), cxTextEditName));
    const auto countEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9]\\d*")), edit));
        return edit;
    };
    cxMaskEditWidth = countEdit("cxMaskEditWidth");
    cxMaskEditHeight = countEdit("cxMaskEditHeight");

    cxGridRxConfigTableView1 = new QTableWidget(0, kRxChartColumns, this);
    QTableWidget* grid = cxGridRxConfigTableView1;
    grid->setObjectName("cxGridRxConfigTableView1");
    grid->setHorizontalHeaderLabels(kRxChartCaptions);
    for (int c : {0, 1, 9, 10}) grid->setColumnHidden(c, true);
    grid->setItemDelegateForColumn(
        2, new TListDelegate({QStringLiteral("Y-T"), QStringLiteral("X-Y")}, grid));
    for (int c : {3, 4})
        grid->setItemDelegateForColumn(c, new TPatternDelegate(kNamePattern, grid));
    for (int c : {5, 6})
        grid->setItemDelegateForColumn(c, new TPatternDelegate(QStringLiteral("[0-9]+"), grid));
    for (int c : {7, 8})
        grid->setItemDelegateForColumn(c,
                                       new TPatternDelegate(QStringLiteral("[1-9][0-9]*"), grid));
    grid->setItemDelegateForColumn(kBottomAxisKindColumn,
                                   new TListDelegate({kSampleAxisText, kTimeAxisText}, grid));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setMinimumSize(560, 200);
    const TGridNavigator nav = MakeGridNavigator(grid, this);
    using korvex::ui::ConnectHandler;
    ConnectHandler(nav.Append, &QPushButton::clicked, this,
                   &TEditRxChartForm::cxGridRxConfigTableView1DataControllerNewRecord);
    ConnectHandler(nav.Delete, &QPushButton::clicked, this,
                   &TEditRxChartForm::cxGridRxConfigTableView1DataControllerBeforeDelete);

    cxButtonSave = new QPushButton(QStringLiteral("确      定"), this);
    cxButtonSave->setObjectName("cxButtonSave");
    cxButtonSave->setDefault(true);
    cxButtonDelete = new QPushButton(QStringLiteral("删除页面"), this);
    cxButtonDelete->setObjectName("cxButtonDelete");
    cxButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    cxButtonCancel->setObjectName("cxButtonCancel");
    ConnectHandler(cxButtonSave, &QPushButton::clicked, this, &TEditRxChartForm::cxButtonSaveClick);
    ConnectHandler(cxButtonDelete, &QPushButton::clicked, this,
                   &TEditRxChartForm::cxButtonDeleteClick);
    ConnectHandler(cxButtonCancel, &QPushButton::clicked, this,
                   &TEditRxChartForm::cxButtonCancelClick);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("页名称："), this), 0, 0);
    fields->addWidget(cxTextEditName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("宽度份数："), this), 1, 0);
    fields->addWidget(cxMaskEditWidth, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("高度份数："), this), 2, 0);
    fields->addWidget(cxMaskEditHeight, 2, 1);
    auto* navRow = new QHBoxLayout;
    navRow->addWidget(nav.Append);
    navRow->addWidget(nav.Delete);
    navRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButtonSave);
    buttons->addWidget(cxButtonDelete);
    buttons->addWidget(cxButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(grid, 1);
    layout->addLayout(navRow);
    layout->addLayout(buttons);
    SetPage(page);
}

void TEditRxChartForm::SetPage(const TRxPageDef& page) {
    page_ = page;
    QTableWidget* grid = cxGridRxConfigTableView1;
    grid->setRowCount(0);
    NewPageMode = page.ID == -1;
    cxTextEditName->setEnabled(NewPageMode);
    cxButtonDelete->setVisible(!NewPageMode);
    cxTextEditName->setText(page.Name);
    if (NewPageMode) return;
    cxMaskEditWidth->setText(QString::number(page.ChartWidthDivNum));
    cxMaskEditHeight->setText(QString::number(page.ChartHeightDivNum));
    for (const TRxChartDef& chart : page.Charts) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        const QString type = chart.IsXY ? QStringLiteral("X-Y") : QStringLiteral("Y-T");
        const QStringList cells = {QString::number(chart.ID),
                                   type,
                                   type,
                                   chart.LeftAxisName,
                                   chart.BottomAxisName,
                                   QString::number(chart.Left),
                                   QString::number(chart.Top),
                                   QString::number(chart.Width),
                                   QString::number(chart.Height),
                                   QString(),
                                   QString(),
                                   chart.TimeAxis ? kTimeAxisText : kSampleAxisText};
        for (int c = 0; c < kRxChartColumns; ++c) SetCellText(grid, r, c, cells[c]);
    }
}

void TEditRxChartForm::cxGridRxConfigTableView1DataControllerNewRecord() {
    QTableWidget* grid = cxGridRxConfigTableView1;
    const int r = grid->rowCount();
    grid->insertRow(r);
    for (int c = 0; c < kRxChartColumns; ++c) SetCellText(grid, r, c, QString());
    SetCellText(grid, r, kBottomAxisKindColumn, kSampleAxisText);
    grid->setCurrentCell(r, 2);
}

void TEditRxChartForm::cxGridRxConfigTableView1DataControllerBeforeDelete() {
    QTableWidget* grid = cxGridRxConfigTableView1;
    const int r = grid->currentRow();
    if (r < 0) return;
    if (const QString id = CellText(grid, r, kIdColumn); !id.isEmpty()) {
        DeleteChart(id.toInt());
        std::erase_if(page_.Charts, [&](const TRxChartDef& c) { return c.ID == id.toInt(); });
    }
    grid->removeRow(r);
}

void TEditRxChartForm::ShowFailure(const TCheckFailure& failure) {
    korvex::ui::ShowMessage(this, kWarning, failure.Message, QMessageBox::Information);
    switch (failure.Focus) {
        case TCheckFailure::Name:
            cxTextEditName->setFocus();
            break;
        case TCheckFailure::Width:
            cxMaskEditWidth->setFocus();
            break;
        case TCheckFailure::Height:
            cxMaskEditHeight->setFocus();
            break;
        case TCheckFailure::Cell:
            cxGridRxConfigTableView1->setCurrentCell(failure.Row, failure.Column);
            break;
        default:
            break;
    }
}

void TEditRxChartForm::cxButtonSaveClick() {
    QTableWidget* grid = cxGridRxConfigTableView1;
    TPageFormValues form;
    form.Name = cxTextEditName->text();
    form.Width = cxMaskEditWidth->text();
    form.Height = cxMaskEditHeight->text();
    form.NewPageMode = NewPageMode;
    form.OtherCaptions = otherCaptions_;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < kRxChartColumns; ++c) row << CellText(grid, r, c);
        form.Rows.push_back(row);
    }
    if (auto failure = CheckPageForm(form)) {
        ShowFailure(*failure);
        return;
    }

    TRxPageDef edited = page_;
    edited.Name = form.Name;
    edited.ChartWidthDivNum = form.Width.toInt();
    edited.ChartHeightDivNum = form.Height.toInt();
    edited.Charts.clear();
    for (int r = 0; r < grid->rowCount(); ++r) {
        const auto cell = [&](int c) { return CellText(grid, r, c); };
        TRxChartDef chart;
        const QString id = cell(kIdColumn);
        if (!id.isEmpty()) {
            for (const TRxChartDef& c : page_.Charts)
                if (c.ID == id.toInt()) chart = c;
        }
        chart.IsXY = cell(2) == QLatin1String("X-Y");
        chart.LeftAxisName = cell(3);
        chart.BottomAxisName = cell(4);
        chart.Left = cell(5).toInt();
        chart.Top = cell(6).toInt();
        chart.Width = cell(7).toInt();
        chart.Height = cell(8).toInt();
        chart.TimeAxis = !chart.IsXY && cell(kBottomAxisKindColumn) == kTimeAxisText;
        edited.Charts.push_back(std::move(chart));
    }
    Apply(edited);
    NewPageMode = false;
    accept();
}

void TEditRxChartForm::cxButtonDeleteClick() {
    if (korvex::ui::ShowMessage(this, kWarning, QStringLiteral("确定删除该页面？"),
                                QMessageBox::Question,
                                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    DeletePage();
    accept();
}

void TEditRxChartForm::cxButtonCancelClick() { reject(); }
