#include "rx_find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "frame_log_view.h"
#include "rx_search.h"

TRxFindBar::TRxFindBar(TFrameLogView* log, QWidget* parent)
    : QWidget(parent), log_(log), edit_(new QLineEdit(this)), status_(new QLabel(this)) {
    setObjectName(QStringLiteral("RxFindBar"));
    edit_->setObjectName(QStringLiteral("RxFindEdit"));
    edit_->setPlaceholderText(QStringLiteral("ID、字节（12 34 ?? 56）或文本"));
    edit_->setClearButtonEnabled(true);
    status_->setObjectName(QStringLiteral("RxFindStatus"));

    auto* label = new QLabel(QStringLiteral("查找"), this);
    label->setBuddy(edit_);
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("RxFindPrevious"));
    previous->setText(QStringLiteral("上一个"));
    previous->setToolTip(QStringLiteral("上一个 (Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("RxFindNext"));
    next->setText(QStringLiteral("下一个"));
    next->setToolTip(QStringLiteral("下一个 (F3)"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("RxFindClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭查找 (Esc)"));
    close->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(edit_, 2);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(status_, 1);
    layout->addWidget(close);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::returnPressed, this, &TRxFindBar::FindNext);
    connect(edit_, &QLineEdit::textEdited, this, [this] { Say({}, false); });
    connect(next, &QToolButton::clicked, this, &TRxFindBar::FindNext);
    connect(previous, &QToolButton::clicked, this, &TRxFindBar::FindPrevious);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
}

QString TRxFindBar::Status() const { return status_->text(); }

void TRxFindBar::Open() {
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void TRxFindBar::FindNext() { Find(false); }

void TRxFindBar::FindPrevious() { Find(true); }

void TRxFindBar::Find(bool backward) {
    const TRxSearchQuery query = TRxSearchQuery::Parse(edit_->text());
    if (query.Kind() == TRxSearchQuery::TKind::kNone) {
        Open();
        return;
    }
    show();
    emit Searching();
    const TRxSearchHit hit = log_->Find(query, backward);
    if (!hit.Found()) {
        Say(QStringLiteral("未找到"), true);
    } else if (hit.Wrapped) {
        Say(backward ? QStringLiteral("已到开头，从末尾继续")
                     : QStringLiteral("已到末尾，从开头继续"),
            false);
    } else {
        Say({}, false);
    }
}

void TRxFindBar::Say(const QString& text, bool warn) {
    status_->setText(text);
    // Red reads on light and dark looks alike.
    status_->setStyleSheet(warn ? QStringLiteral("color: #d02020;") : QString());
}

bool TRxFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        hide();
        log_->setFocus();
        return true;
    }
    // Ahead of the edit, which would take Shift+Enter for a plain Enter.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ShiftModifier)) {
        FindPrevious();
        return true;
    }
    return false;
}
