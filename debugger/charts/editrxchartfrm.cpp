#include "editrxchartfrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "application.h"
#include "editor_checks.h"
#include "grid_delegates.h"
#include "message_box.h"
#include "rx_chart_pages.h"
#include "rx_statements.h"
#include "store.h"
#include "store_query.h"

namespace {

const QString kWarning = QStringLiteral("警告");
constexpr int kInfoColumn = 9;
constexpr int kStateColumn = 10;

TRxChartInfo* RowInfo(const QTableWidget* grid, int row) {
    const QTableWidgetItem* item = grid->item(row, kInfoColumn);
    return item ? static_cast<TRxChartInfo*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

stmt::TRxChartValues RowValues(const QTableWidget* grid, int row) {
    return {CellText(grid, row, 2), CellText(grid, row, 4), CellText(grid, row, 3),
            CellText(grid, row, 5), CellText(grid, row, 6), CellText(grid, row, 7),
            CellText(grid, row, 8)};
}

// Appends a suffix to the names of a widget and everything on it.
void MarkDeleted(QObject* object) {
    object->setObjectName(object->objectName() + QStringLiteral("_DELETED"));
    for (QObject* child : object->findChildren<QObject*>())
        if (!child->objectName().isEmpty())
            child->setObjectName(child->objectName() + QStringLiteral("_DELETED"));
}

}  // namespace

TEditRxChartForm::TEditRxChartForm(TRxChartPages& pages, QWidget* parent)
    : QDialog(parent), pages_(pages) {
    setObjectName("EditRxChartForm");
    setAttribute(Qt::WA_DeleteOnClose);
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
    for (int c : {0, 1, kInfoColumn, kStateColumn}) grid->setColumnHidden(c, true);
    grid->setItemDelegateForColumn(
        2, new TListDelegate({QStringLiteral("Y-T"), QStringLiteral("X-Y")}, grid));
    for (int c : {3, 4})
        grid->setItemDelegateForColumn(c, new TPatternDelegate(kNamePattern, grid));
    for (int c : {5, 6})
        grid->setItemDelegateForColumn(c, new TPatternDelegate(QStringLiteral("[0-9]+"), grid));
    for (int c : {7, 8})
        grid->setItemDelegateForColumn(c,
                                       new TPatternDelegate(QStringLiteral("[1-9][0-9]*"), grid));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setMinimumSize(560, 200);
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // A finished edit marks a loaded row as changed.
        if (loading_ || item->column() >= kInfoColumn) return;
        if (RowState(item->row()) == Unchanged) SetRowState(item->row(), Changed);
    });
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
}

int TEditRxChartForm::RowState(int row) const {
    return CellText(cxGridRxConfigTableView1, row, kStateColumn).toInt();
}

void TEditRxChartForm::SetRowState(int row, int state) {
    const bool was = loading_;
    loading_ = true;
    SetCellText(cxGridRxConfigTableView1, row, kStateColumn, QString::number(state));
    loading_ = was;
}

void TEditRxChartForm::SetPage(TRxPageSheet* sheet) {
    EditSheet = sheet;
    QTableWidget* grid = cxGridRxConfigTableView1;
    loading_ = true;
    grid->setRowCount(0);
    const int index = pages_.PageControl()->indexOf(sheet);
    const QString caption = pages_.PageControl()->tabText(index);
    NewPageMode = caption.trimmed().isEmpty();
    cxTextEditName->setEnabled(NewPageMode);
    cxButtonDelete->setVisible(!NewPageMode);
    if (!NewPageMode && sheet->Info) {
        const TRxPageInfo& page = *sheet->Info;
        cxTextEditName->setText(caption);
        cxMaskEditWidth->setText(QString::number(page.ChartWidthDivNum));
        cxMaskEditHeight->setText(QString::number(page.ChartHeightDivNum));
        for (const auto& info : page.Charts) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            const QString type = info->IsXY ? QStringLiteral("X-Y") : QStringLiteral("Y-T");
            const QStringList cells = {QString::number(info->ID),
                                       type,
                                       type,
                                       info->Chart->LeftAxisTitle(),
                                       info->Chart->BottomAxisTitle(),
                                       QString::number(info->Left),
                                       QString::number(info->Top),
                                       QString::number(info->Width),
                                       QString::number(info->Height),
                                       QString(),
                                       QString::number(Unchanged)};
            for (int c = 0; c < kRxChartColumns; ++c) SetCellText(grid, r, c, cells[c]);
            grid->item(r, kInfoColumn)
                ->setData(Qt::UserRole, QVariant::fromValue<void*>(info.get()));
        }
    }
    loading_ = false;
}

void TEditRxChartForm::cxGridRxConfigTableView1DataControllerNewRecord() {
    QTableWidget* grid = cxGridRxConfigTableView1;
    loading_ = true;
    const int r = grid->rowCount();
    grid->insertRow(r);
    for (int c = 0; c < kRxChartColumns; ++c) SetCellText(grid, r, c, QString());
    SetCellText(grid, r, kStateColumn, QString::number(New));
    loading_ = false;
    grid->setCurrentCell(r, 2);
}

void TEditRxChartForm::cxGridRxConfigTableView1DataControllerBeforeDelete() {
    QTableWidget* grid = cxGridRxConfigTableView1;
    const int r = grid->currentRow();
    if (r < 0) return;
    if (TRxChartInfo* info = RowInfo(grid, r); info && EditSheet && EditSheet->Info) {
        TStoreQuery query(pages_.Store());
        pages_.Store().RunInTransaction([&] {
            ExecQuery(query, stmt::DeleteRxChart(info->ID));
            ExecQuery(query, stmt::DeleteRxSeriesOfChart(info->ID));
        });
        auto& charts = EditSheet->Info->Charts;
        for (auto it = charts.begin(); it != charts.end(); ++it) {
            if (it->get() != info) continue;
            delete (*it)->Chart;
            charts.erase(it);
            break;
        }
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
    QTabWidget* tabs = pages_.PageControl();
    TPageFormValues form;
    form.Name = cxTextEditName->text();
    form.Width = cxMaskEditWidth->text();
    form.Height = cxMaskEditHeight->text();
    form.NewPageMode = NewPageMode;
    for (int t = 0; t < tabs->count() - 1; ++t)
        if (tabs->isTabVisible(t) && tabs->widget(t) != EditSheet)
            form.OtherCaptions << tabs->tabText(t);
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < kRxChartColumns; ++c) row << CellText(grid, r, c);
        form.Rows.push_back(row);
    }
    if (auto failure = CheckPageForm(form)) {
        ShowFailure(*failure);
        return;
    }
    const QString name = form.Name;
    const int rows = grid->rowCount();
    TRxPageInfo& page = *EditSheet->Info;

    // The store first, in one transaction: nothing on screen changes when it fails.
    int pageId = page.ID;
    std::vector<int> newIds(static_cast<size_t>(rows), 0);
    TStoreQuery query(pages_.Store());
    pages_.Store().RunInTransaction([&] {
        if (NewPageMode) {
            ExecQuery(query, stmt::InsertRxPage(form.Width, form.Height, name, rows));
            OpenQuery(query, stmt::SelectMaxRxPageId());
            pageId = query.AsInteger("Max_ID");
            CloseQuery(query);
        } else {
            ExecQuery(query, stmt::UpdateRxPage(pageId, form.Width, form.Height, name, rows));
        }
        for (int r = 0; r < rows; ++r) {
            if (RowState(r) == New) {
                ExecQuery(query, stmt::InsertRxChart(pageId, RowValues(grid, r)));
                OpenQuery(query, stmt::SelectMaxRxChartId());
                newIds[static_cast<size_t>(r)] = query.AsInteger("Max_ID");
                CloseQuery(query);
            } else if (RowState(r) == Changed) {
                ExecQuery(query, stmt::UpdateRxChart(RowInfo(grid, r)->ID, RowValues(grid, r)));
            }
        }
    });

    const int index = tabs->indexOf(EditSheet);
    tabs->setTabText(index, name);
    EditSheet->setObjectName(QStringLiteral("Rx") + name);
    page.ID = pageId;
    page.ChartWidthDivNum = form.Width.toInt();
    page.ChartHeightDivNum = form.Height.toInt();
    const TCellSize cell =
        CellSize(EditSheet->contentsRect().size(), page.ChartWidthDivNum, page.ChartHeightDivNum);
    for (int r = 0; r < rows; ++r) {
        const int state = RowState(r);
        if (state == New) {
            auto info = std::make_unique<TRxChartInfo>();
            info->ID = newIds[static_cast<size_t>(r)];
            info->IsXY = CellText(grid, r, 2) == QLatin1String("X-Y") ? 1 : 0;
            info->Chart = pages_.CreateChart(
                EditSheet, info->IsXY != 0,
                QStringLiteral("RxPage%1Chart%2").arg(pages_.RxPageCount + 1).arg(r + 1));
            info->Chart->Info = info.get();
            grid->item(r, kInfoColumn)
                ->setData(Qt::UserRole, QVariant::fromValue<void*>(info.get()));
            page.Charts.push_back(std::move(info));
            ++pages_.RxPageCount;
        }
        PlaceChart(r, rows, QSize(cell.Width, cell.Height));
        if (state == New || state == Changed) {
            TRxChart* chart = RowInfo(grid, r)->Chart;
            chart->SetAxisTitles(CellText(grid, r, 3), CellText(grid, r, 4));
            chart->SetSpacerTitle(chart->SeriesCount() == 0);
        }
        SetRowState(r, Unchanged);
    }

    if (NewPageMode) {
        QMenu* menu = pages_.Menu();
        QAction* newItem = menu->actions().first();
        newItem->setData(newItem->data().toInt() + 1);
        pages_.AddMenuItem(name, static_cast<int>(menu->actions().size()) - 2);
        TRxPageSheet* last = pages_.AddSheet(QStringLiteral("新建"), QStringLiteral("      "));
        last->Info = std::make_unique<TRxPageInfo>();
        NewPageMode = false;
    }
    close();
}

void TEditRxChartForm::PlaceChart(int row, int rowCount, QSize cell) {
    TRxChartInfo* info = RowInfo(cxGridRxConfigTableView1, row);
    if (!info) return;
    if (rowCount == 1) {
        info->Left = info->Top = 0;
        info->Width = info->Height = 1;
        info->Chart->setGeometry(EditSheet->contentsRect());
        return;
    }
    info->Left = CellText(cxGridRxConfigTableView1, row, 5).toInt();
    info->Top = CellText(cxGridRxConfigTableView1, row, 6).toInt();
    info->Width = CellText(cxGridRxConfigTableView1, row, 7).toInt();
    info->Height = CellText(cxGridRxConfigTableView1, row, 8).toInt();
    info->Chart->setGeometry(
        ChartRect({cell.width(), cell.height()}, info->Left, info->Top, info->Width, info->Height));
}

void TEditRxChartForm::cxButtonDeleteClick() {
    if (korvex::ui::ShowMessage(this, kWarning, QStringLiteral("确定删除该页面？"),
                                QMessageBox::Question,
                                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const int id = EditSheet->Info->ID;
    TStoreQuery query(pages_.Store());
    pages_.Store().RunInTransaction([&] {
        ExecQuery(query, stmt::DeleteRxPage(id));
        ExecQuery(query, stmt::DeleteRxChartsOfPage(id));
        ExecQuery(query, stmt::DeleteRxSeriesOfPage(id));
    });
    QTabWidget* tabs = pages_.PageControl();
    const int index = tabs->indexOf(EditSheet);
    for (QAction* item : pages_.Menu()->actions())
        if (item != pages_.Menu()->actions().first() && !item->isSeparator() &&
            item->data().toInt() == index - 1)
            item->setVisible(false);
    // The charts stay on the hidden tab without their records.
    for (const auto& info : EditSheet->Info->Charts) info->Chart->Info = nullptr;
    EditSheet->Info.reset();
    MarkDeleted(EditSheet);
    tabs->setTabVisible(index, false);
    close();
}

void TEditRxChartForm::cxButtonCancelClick() { close(); }

// A dialog ends by done() when it was shown, by its close event alone when it was not.
void TEditRxChartForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TEditRxChartForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TEditRxChartForm::FormClose() {
    if (formClosed_) return;
    formClosed_ = true;
    if (!NewPageMode) return;
    QTabWidget* tabs = pages_.PageControl();
    const int last = pages_.LastRxPageIndex;
    tabs->setCurrentIndex(last < tabs->count() && tabs->isTabVisible(last) ? last : 0);
}
