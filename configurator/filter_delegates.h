#pragma once

#include <QStyledItemDelegate>

namespace korvex::config {

// Hexadecimal text cell with an embedded confirm button: the button commits the text and asks
// for the row to be written.
class FilterCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    FilterCellDelegate(const QString& buttonText, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    void buttonClicked();

private:
    QString buttonText_;
};

// "标准" / "扩展" list; choosing an entry commits it and reports the list's close-up.
class FilterFormatDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FilterFormatDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    void closeUp();
};

}  // namespace korvex::config
