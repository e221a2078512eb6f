#include "grid_delegates.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

#include "series_colors.h"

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

void TColorSwatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The cell's frame and selection as usual, without its text.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
    const QString text = index.data().toString();
    if (text.isEmpty()) return;
    const QRect swatch = option.rect.adjusted(4, 3, -4, -3);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setBrush(ColorFromText(text));
    painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    painter->restore();
}

bool TColorSwatchDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    bool open = event->type() == QEvent::MouseButtonDblClick;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        open = key == Qt::Key_Space || key == Qt::Key_F2;
    }
    if (!open) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QString text = index.data().toString();
    const QColor current = text.isEmpty() ? QColor(Qt::white) : ColorFromText(text);
    if (auto chosen = ChooseColor(current, const_cast<QWidget*>(option.widget)))
        model->setData(index, ColorToText(*chosen));
    return true;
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
