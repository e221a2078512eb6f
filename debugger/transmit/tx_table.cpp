/*
 * Keeps a transmit table as strings, one per row and column, shaped by each column's kind, and
 * shows it with its own editors and a row navigator. TTxGrid owns one TTxTableModel and one
 * TTxTableView that uses a TTxCellDelegate. Its buttons first commit any open editor through
 * CommitEdit, then insert, remove or post a row through the model. The delegate reads a column's
 * mask and item list through MaskRole and ItemsRole to choose between a combo box and a masked
 * line edit. Setting the columns drops every row, so columns must be set before rows are added.
 */
#include "tx_table.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

// Each row's Cells list is sized to the column count when the row is made, so old rows cannot fit
// new columns; they are cleared within the same reset.
void TTxTableModel::SetColumns(std::vector<TTxColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_.clear();
    endResetModel();
}

void TTxTableModel::Clear() {
    // Skips the reset, and the view's full refresh, when there is nothing to remove.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int TTxTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTxTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Out-of-range indexes give an empty text instead of failing. A Counter column shows the row's
// RemainingTicks rather than its stored cell; for example, 5 remaining ticks read "5".
QString TTxTableModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const TRow& r = rows_[static_cast<size_t>(row)];
    if (columns_[static_cast<size_t>(column)].Kind == TTxColumnKind::Counter) {
        return QString::number(r.RemainingTicks);
    }
    return r.Cells[column];
}

void TTxTableModel::SetCell(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    TRow& r = rows_[static_cast<size_t>(row)];
    // Counter cells come from RemainingTicks, so writes to them are dropped; an unchanged text
    // emits no dataChanged.
    if (columns_[static_cast<size_t>(column)].Kind == TTxColumnKind::Counter) return;
    if (r.Cells[column] == text) return;
    r.Cells[column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

QVariant TTxTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TTxColumn& column = columns_[static_cast<size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Check columns show a box and no text: under CheckStateRole a stored "1" is checked
            // and any other text is unchecked.
            if (column.Kind == TTxColumnKind::Check) return {};
            return Cell(index.row(), index.column());
        case Qt::CheckStateRole:
            if (column.Kind != TTxColumnKind::Check) return {};
            return Cell(index.row(), index.column()) == QLatin1String("1") ? Qt::Checked
                                                                           : Qt::Unchecked;
        // MaskRole and ItemsRole answer the same for every row of a column; the delegate reads
        // them to build its editor.
        case MaskRole:
            return column.Mask;
        case ItemsRole:
            return column.Items;
        default:
            return {};
    }
}

bool TTxTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const TTxColumn& column = columns_[static_cast<size_t>(index.column())];
    QString text;
    // Only two writes are taken: a check state on a Check column, stored as "1" or "0", and edit
    // text on a column that is neither Check nor Counter. Any other role or column returns false.
    if (column.Kind == TTxColumnKind::Check && role == Qt::CheckStateRole) {
        text = value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    } else if (role == Qt::EditRole && column.Kind != TTxColumnKind::Check &&
               column.Kind != TTxColumnKind::Counter) {
        text = value.toString();
    } else {
        return false;
    }
    SetCell(index.row(), index.column(), text);
    // RowPosted is emitted after every accepted write, even when SetCell found the text unchanged
    // and emitted nothing.
    emit RowPosted(index.row());
    return true;
}

Qt::ItemFlags TTxTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only Text and List columns open an editor, and Check columns toggle. Every other kind,
    // Counter and Hidden among them, is read-only.
    switch (columns_[static_cast<size_t>(index.column())].Kind) {
        case TTxColumnKind::Check:
            return base | Qt::ItemIsUserCheckable;
        case TTxColumnKind::Text:
        case TTxColumnKind::List:
            return base | Qt::ItemIsEditable;
        default:
            return base;
    }
}

QVariant TTxTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= columnCount()) return {};
    return columns_[static_cast<size_t>(section)].Caption;
}

int TTxTableModel::InsertRow(int row) {
    // A negative or past-the-end row appends. For example, with 3 rows, InsertRow(-1) and
    // InsertRow(7) both insert at 3, and 3 is returned.
    if (row < 0 || row > rowCount()) row = rowCount();
    beginInsertRows({}, row, row);
    TRow r;
    // One empty cell per column keeps Cells indexable by every column in Cell and SetCell.
    for (int c = 0; c < columnCount(); ++c) r.Cells << QString();
    rows_.insert(rows_.begin() + row, std::move(r));
    endInsertRows();
    // NewRecord runs after endInsertRows, so it sees the row in place and may fill its cells
    // through SetCell.
    if (NewRecord) NewRecord(*this, row);
    return row;
}

void TTxTableModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

QWidget* TTxCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const QStringList items = index.data(TTxTableModel::ItemsRole).toStringList();
    // A non-empty item list wins over a mask: such a column gets a combo box.
    if (!items.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->addItems(items);
        // Choosing an entry is the edit: it reaches the table at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            // createEditor is const, but commitData and closeEditor are signals that need a
            // non-const object.
            auto* self = const_cast<TTxCellDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    // qobject_cast gives nullptr if the base editor is not a line edit; that editor is then
    // returned without a mask.
    auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    const QString mask = index.data(TTxTableModel::MaskRole).toString();
    // A mask such as "[0-9]{1,3}" becomes "(?:[0-9]{1,3})?", and QRegularExpressionValidator
    // checks the whole text against it.
    if (edit && !mask.isEmpty()) {
        // An empty cell stays possible; anything typed must match the mask as a whole.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("(?:%1)?").arg(mask)), edit));
    }
    return edit;
}

void TTxCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText returns -1 for a cell text that is not in the list, which leaves the box with
        // no current entry.
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TTxCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        text = box->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    } else {
        // Editors that are neither a combo box nor a line edit fall back to the base delegate,
        // which writes without the unchanged check below.
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Leaving a cell unchanged is no edit and posts nothing.
    if (text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
}

void TTxTableView::CommitEdit() {
    // Only an open editor is committed; outside editing nothing happens.
    if (state() != QAbstractItemView::EditingState) return;
    // The editor is found as the focus widget, so it must hold focus inside this view; when focus
    // is elsewhere the editor stays open.
    QWidget* editor = QApplication::focusWidget();
    if (editor == nullptr || editor == this || !isAncestorOf(editor)) return;
    commitData(editor);
    // NoHint closes the editor without moving to another cell.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TTxTableView::keyPressEvent(QKeyEvent* event) {
    // Enter pressed during an edit goes to the base class; Enter is handled here only outside
    // editing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        if (!EnterMovesToNextCell) {
            emit EnterPressed();
            return;
        }
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            // From the last column, Enter wraps to the first column of the next row; on the last
            // row that index is invalid and nothing moves. With 4 columns, (2,3) goes to (3,0).
            const bool last = current.column() + 1 >= model()->columnCount();
            const QModelIndex next = model()->index(last ? current.row() + 1 : current.row(),
                                                    last ? 0 : current.column() + 1);
            if (next.isValid()) {
                setCurrentIndex(next);
                edit(next);
            }
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void TTxTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The placeholder is drawn only over an empty model, after the base paint so that it lies on
    // top.
    if (model() == nullptr || model()->rowCount() > 0 || EmptyText.isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, EmptyText);
}

namespace {

QToolButton* NavigatorButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TTxGrid::TTxGrid(const QString& name, QWidget* parent) : QWidget(parent) {
    model_ = new TTxTableModel(this);
    view_ = new TTxTableView(this);
    view_->setModel(model_);
    view_->setItemDelegate(new TTxCellDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Because any key press starts an edit, typing on a selected cell begins editing it at once.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    view_->setSortingEnabled(false);
    view_->horizontalHeader()->setSectionsMovable(false);
    view_->verticalHeader()->setDefaultSectionSize(20);
    view_->setTabKeyNavigation(true);

    navigator_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(navigator_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    insert_ = NavigatorButton(navigator_, QStringLiteral("+"), QStringLiteral("插入"));
    append_ = NavigatorButton(navigator_, QStringLiteral("*"), QStringLiteral("追加"));
    delete_ = NavigatorButton(navigator_, QStringLiteral("-"), QStringLiteral("删除"));
    post_ = NavigatorButton(navigator_, QStringLiteral("✓"), QStringLiteral("提交"));
    for (QToolButton* button : {insert_, append_, delete_, post_}) buttons->addWidget(button);
    buttons->addStretch(1);
    connect(insert_, &QToolButton::clicked, this, &TTxGrid::InsertClick);
    connect(append_, &QToolButton::clicked, this, &TTxGrid::AppendClick);
    connect(delete_, &QToolButton::clicked, this, &TTxGrid::DeleteClick);
    connect(post_, &QToolButton::clicked, this, &TTxGrid::PostClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(navigator_);
    // Rename sets the names of the view and the buttons, so it must run after all of them exist.
    Rename(name);
}

void TTxGrid::Rename(const QString& name) {
    // Every object name comes from one name: for example, "Frames" gives "FramesGrid",
    // "FramesInsert" and so on, and the view itself is named "Frames".
    setObjectName(name + QStringLiteral("Grid"));
    view_->setObjectName(name);
    insert_->setObjectName(name + QStringLiteral("Insert"));
    append_->setObjectName(name + QStringLiteral("Append"));
    delete_->setObjectName(name + QStringLiteral("Delete"));
    post_->setObjectName(name + QStringLiteral("Post"));
}

void TTxGrid::SetColumns(std::vector<TTxColumn> columns) {
    model_->SetColumns(std::move(columns));
    const auto& cols = model_->Columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        const TTxColumn& column = cols[static_cast<size_t>(c)];
        view_->setColumnWidth(c, column.Width);
        // Hidden and Counter columns stay in the model but are not shown.
        view_->setColumnHidden(
            c, column.Kind == TTxColumnKind::Hidden || column.Kind == TTxColumnKind::Counter);
    }
}

void TTxGrid::ShowNavigator(bool show) { navigator_->setVisible(show); }

void TTxGrid::AddRowAt(int row) {
    // An open editor is committed first, so its text reaches the model before the rows shift.
    view_->CommitEdit();
    row = model_->InsertRow(row);
    // The new row is kept at once; its first visible cell takes the focus.
    model_->Post(row);
    // The first column that is not hidden becomes current; if every column is hidden, no cell
    // does.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (view_->isColumnHidden(c)) continue;
        view_->setCurrentIndex(model_->index(row, c));
        break;
    }
    view_->setFocus();
}

void TTxGrid::InsertClick() {
    // With no current cell, the new row goes in at the top.
    const int current = view_->currentIndex().isValid() ? view_->currentIndex().row() : 0;
    AddRowAt(current);
}

void TTxGrid::AppendClick() { AddRowAt(model_->rowCount()); }

void TTxGrid::DeleteClick() {
    view_->CommitEdit();
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) return;
    const int row = current.row();
    // BeforeDelete may refuse the delete; when it is unset, every delete goes through.
    if (BeforeDelete && !BeforeDelete(row)) return;
    model_->RemoveRow(row);
}

void TTxGrid::PostClick() {
    // During an edit, the post button only commits the editor and posts nothing.
    if (view_->Editing()) {
        view_->CommitEdit();
        return;
    }
    const QModelIndex current = view_->currentIndex();
    // Otherwise the current row goes to Post; with no current cell nothing is posted.
    if (current.isValid()) model_->Post(current.row());
}
