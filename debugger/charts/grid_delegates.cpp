#include "grid_delegates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

const QString kNamePattern = QStringLiteral("[^~^!@&$\\-]+");

TListDelegate::TListDelegate(QStringList items, QObject* parent)
    : QStyledItemDelegate(parent), items_(std::move(items)) {}

QWidget* TListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->addItems(items_);
    return box;
}

void TListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
}

void TListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
}

TPatternDelegate::TPatternDelegate(const QString& pattern, QObject* parent)
    : QStyledItemDelegate(parent), pattern_(pattern) {}

QWidget* TPatternDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern_), edit));
    return edit;
}

TGridNavigator MakeGridNavigator(QTableWidget* grid, QWidget* parent) {
    TGridNavigator nav;
    nav.Append = new QPushButton(QStringLiteral("+"), parent);
    nav.Append->setObjectName(grid->objectName() + QStringLiteral("Append"));
    nav.Append->setToolTip(QStringLiteral("添加"));
    nav.Delete = new QPushButton(QStringLiteral("-"), parent);
    nav.Delete->setObjectName(grid->objectName() + QStringLiteral("Delete"));
    nav.Delete->setToolTip(QStringLiteral("删除"));
    for (QPushButton* b : {nav.Append, nav.Delete}) b->setFixedWidth(28);
    return nav;
}

QString CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void SetCellText(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    grid->setItem(row, column, new QTableWidgetItem(text));
}
