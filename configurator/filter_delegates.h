#pragma once

#include <QComboBox>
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

// Drop-down that reports each time its list closes, whether an entry was chosen or not, after
// the choice has been taken.
class CloseUpComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CloseUpComboBox(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void closeUp();

private:
    QWidget* list_;
};

// "标准" / "扩展" list; closing the list commits the cell and reports the close-up. Keys that
// change the entry while the list is closed only change the cell.
class FilterFormatDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit FilterFormatDelegate(QObject* parent);

    // The row of the list that closed last. The click that closes a list may already have moved
    // the focus to another row when the close-up is reported.
    int ClosedRow() const { return closedRow_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    void closeUp();

private:
    int closedRow_ = -1;
};

}  // namespace korvex::config
