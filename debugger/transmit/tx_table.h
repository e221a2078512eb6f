#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "tx_packing.h"

class QToolButton;

enum class TTxColumnKind { Hidden, Check, Text, List, Counter };

struct TTxColumn {
    QString Name;  // objectName-style component name
    QString Caption;
    int Width = 60;
    TTxColumnKind Kind = TTxColumnKind::Text;
    QString Mask;  // regular expression the whole text must match; empty: free text
    QStringList Items;
    std::optional<TDataGroup> Group;  // value columns of a structured page
};

// One transmit table: rows of cell texts addressed by row and column index, as the rest of the
// transmit side reads them. The last column shows the row's RemainingTicks counter.
class TTxTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kIdColumn = 0;
    static constexpr int kCheckColumn = 1;
    static constexpr int kMsgIdColumn = 2;
    static constexpr int MaskRole = Qt::UserRole + 1;
    static constexpr int ItemsRole = Qt::UserRole + 2;

    explicit TTxTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces every column; the rows are dropped.
    void SetColumns(std::vector<TTxColumn> columns);
    const std::vector<TTxColumn>& Columns() const { return columns_; }
    // Removes every row.
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString Cell(int row, int column) const;
    // Sets a cell without posting the row.
    void SetCell(int row, int column, const QString& text);
    int& RemainingTicks(int row) { return rows_[static_cast<size_t>(row)].RemainingTicks; }

    // Inserts an empty row with a fresh counter at row (the end when row is out of range) and
    // gives it its defaults; returns its index. Does not post.
    int InsertRow(int row);
    void RemoveRow(int row);
    // Reports the row as posted, as an edit does.
    void Post(int row) { emit RowPosted(row); }

    std::function<void(TTxTableModel&, int row)> NewRecord;

    // A store ID for the page this table belongs to (-1: the basic table or the add tab).
    int PageId = -1;
    // The message ID text new rows of a structured page start with.
    QString DefaultMsgId;

signals:
    // A cell was changed by the user (an edit or a click on a check box): the row is posted.
    void RowPosted(int row);

private:
    struct TRow {
        QStringList Cells;
        int RemainingTicks = 0;
    };
    std::vector<TTxColumn> columns_;
    std::vector<TRow> rows_;
};

// Editors by column: a masked line edit, a fixed drop-down list, or a plain line edit.
class TTxCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// The table of a transmit page: shows EmptyText while it has no rows; Enter (when no cell is
// being edited) is reported instead of opening an editor.
class TTxTableView : public QTableView {
    Q_OBJECT

public:
    using QTableView::QTableView;

    QString EmptyText;
    // Enter moves to the next cell and edits it, instead of being reported.
    bool EnterMovesToNextCell = false;
    // Commits an open cell editor, so its text reaches the model.
    void CommitEdit();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

signals:
    void EnterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A transmit table with its navigator (insert, append, delete, post); view objectName = name,
// the navigator's buttons name + "Insert", "Append", "Delete", "Post".
class TTxGrid : public QWidget {
    Q_OBJECT

public:
    TTxGrid(const QString& name, QWidget* parent);

    // Sets the model's columns and the view's widths and hidden columns.
    void SetColumns(std::vector<TTxColumn> columns);
    void ShowNavigator(bool show);
    void Rename(const QString& name);

    TTxTableModel* Model() const { return model_; }
    TTxTableView* View() const { return view_; }

    // Navigator actions.
    void InsertClick();
    void AppendClick();
    void DeleteClick();
    void PostClick();

    // Called before a row goes, with the row still in the table; false keeps the row.
    std::function<bool(int row)> BeforeDelete;

private:
    void AddRowAt(int row);

    TTxTableModel* model_;
    TTxTableView* view_;
    QWidget* navigator_;
    QToolButton* insert_;
    QToolButton* append_;
    QToolButton* delete_;
    QToolButton* post_;
};
