#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QTableWidget;
class QPushButton;

// Editors of the editors' grid cells: a fixed drop-down list, or a line edit held to a pattern.
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(QStringList items, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QStringList items_;
};

class TPatternDelegate : public QStyledItemDelegate {
public:
    TPatternDelegate(const QString& pattern, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override;

private:
    QString pattern_;
};

// A colour cell: the cell holds the colour as the store keeps it and shows it as a swatch. A
// double click, Space or F2 opens the colour dialog; typing does not edit the number.
class TColorSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return nullptr;
    }

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// Characters a page, axis or series name may not hold: ~ ^ ! @ & $ -
extern const QString kNamePattern;

// The grid's navigator: append and delete buttons under the grid, named after it.
struct TGridNavigator {
    QPushButton* Append = nullptr;
    QPushButton* Delete = nullptr;
};
TGridNavigator MakeGridNavigator(QTableWidget* grid, QWidget* parent);

// Text of a cell, empty when the cell has no item.
QString CellText(const QTableWidget* grid, int row, int column);
void SetCellText(QTableWidget* grid, int row, int column, const QString& text);
