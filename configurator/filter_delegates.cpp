/*
 * Item delegates for the filter grid. FilterCellDelegate edits a hex cell through a line edit
 * paired with a button that commits the text and then signals. CloseUpComboBox turns each hiding
 * of its popup into a queued closeUp. FilterFormatDelegate uses that signal to commit and close
 * the format cell and report the row it was opened on.
 */
#include "filter_delegates.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace korvex::config {

FilterCellDelegate::FilterCellDelegate(const QString& buttonText, QObject* parent)
    : QStyledItemDelegate(parent), buttonText_(buttonText) {}

// setEditorData and setModelData find the line edit by the object name "Edit", so that name must
// stay.
QWidget* FilterCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex&) const {
    auto* editor = new QWidget(parent);
    editor->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* edit = new QLineEdit(editor);
    edit->setObjectName("Edit");
    edit->setFrame(false);
    // Only hex digits can be typed; the length is not limited here and is checked when the row is
    // written.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]*"), edit));
    auto* button = new QToolButton(editor);
    button->setObjectName("Button");
    button->setText(buttonText_);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    editor->setFocusProxy(edit);
    // commitData goes first, so the model already holds the text when buttonClicked handlers read
    // the cell. The casts are needed because createEditor is const while signals are not.
    connect(button, &QToolButton::clicked, this, [this, editor] {
        emit const_cast<FilterCellDelegate*>(this)->commitData(editor);
        emit const_cast<FilterCellDelegate*>(this)->buttonClicked();
    });
    return editor;
}

void FilterCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    editor->findChild<QLineEdit*>("Edit")->setText(index.data(Qt::EditRole).toString());
}

void FilterCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    model->setData(index, editor->findChild<QLineEdit*>("Edit")->text(), Qt::EditRole);
}

CloseUpComboBox::CloseUpComboBox(QWidget* parent)
    : QComboBox(parent), list_(view()->parentWidget()) {
    list_->installEventFilter(this);
}

bool CloseUpComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The list hides before a choice made in it is taken, so report once that is done. Every way
    // of closing it (a choice, Escape, a click elsewhere) hides it.
    if (watched == list_ && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &CloseUpComboBox::closeUp, Qt::QueuedConnection);
    return QComboBox::eventFilter(watched, event);
}

FilterFormatDelegate::FilterFormatDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* FilterFormatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    auto* combo = new CloseUpComboBox(parent);
    combo->addItems({QStringLiteral("标准"), QStringLiteral("扩展")});
    // The row is captured when the editor is made. Listeners are told last, so they can read
    // ClosedRow and the committed cell.
    connect(combo, &CloseUpComboBox::closeUp, this, [this, combo, row = index.row()] {
        auto* self = const_cast<FilterFormatDelegate*>(this);
        self->closedRow_ = row;
        emit self->commitData(combo);
        emit self->closeEditor(combo);
        emit self->closeUp();
    });
    return combo;
}

void FilterFormatDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // findText gives -1 for an empty or unknown cell, and qMax turns that into the first entry.
    combo->setCurrentIndex(qMax(0, combo->findText(index.data(Qt::EditRole).toString())));
}

void FilterFormatDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace korvex::config
