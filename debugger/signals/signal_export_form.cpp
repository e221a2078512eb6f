/*
 * Builds the export dialog: a two-level checkable tree with one top-level item per message choice
 * and one child per signal, check-all and check-none buttons, all-lines or shown-lines radio
 * buttons, and OK/cancel. Top-level rows follow messages_ in order, which Chosen relies on to map
 * row i to messages_[i]. A child's index in its row is the signal index put into TExportSignal. OK
 * is enabled only while some signal is checked. FollowChecks keeps it up to date, run directly
 * after bulk changes and queued once per burst of item notices.
 */
#include "signal_export_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TSignalExportForm::TSignalExportForm(const TSignalDatabases& databases, QWidget* parent)
    : QDialog(parent), messages_(MessageChoices(databases)) {
    setObjectName("SignalExportForm");
    setWindowTitle(QStringLiteral("导出信号"));
    cxTreeSignals = new QTreeWidget(this);
    cxTreeSignals->setObjectName("cxTreeSignals");
    cxTreeSignals->setHeaderHidden(true);
    cxTreeSignals->setUniformRowHeights(true);
    for (const TMessageChoice& message : messages_) {
        auto* item = new QTreeWidgetItem(cxTreeSignals, {message.Text()});
        // The tooltip names the file the message comes from.
        item->setToolTip(0, message.File);
        // With auto-tristate, Qt derives the message's box from its children, and clicking the box
        // sets all of them.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (const TSignalChoice& signal : SignalChoices(databases, message.Id, message.Extended)) {
            auto* child = new QTreeWidgetItem(item, {signal.Text()});
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            // Every signal starts checked.
            child->setCheckState(0, Qt::Checked);
        }
    }
    cxButtonCheckAll = new QPushButton(QStringLiteral("全选"), this);
    cxButtonCheckAll->setObjectName("cxButtonCheckAll");
    cxButtonCheckNone = new QPushButton(QStringLiteral("全不选"), this);
    cxButtonCheckNone->setObjectName("cxButtonCheckNone");
    cxRadioAllLines = new QRadioButton(QStringLiteral("全部记录"), this);
    cxRadioAllLines->setObjectName("cxRadioAllLines");
    // By default every line of the log is exported.
    cxRadioAllLines->setChecked(true);
    cxRadioShownLines = new QRadioButton(QStringLiteral("显示的记录"), this);
    cxRadioShownLines->setObjectName("cxRadioShownLines");
    cxButtonOK = new QPushButton(QStringLiteral("确定"), this);
    cxButtonOK->setObjectName("cxButtonOK");
    // Being the default button, OK answers Enter only while it is enabled.
    cxButtonOK->setDefault(true);
    cxButtonCancle = new QPushButton(QStringLiteral("取消"), this);
    cxButtonCancle->setObjectName("cxButtonCancle");
    connect(cxButtonCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(cxButtonCheckNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
    // A message's box changes each of its signals, one notice each: the button follows once.
    connect(cxTreeSignals, &QTreeWidget::itemChanged, this, [this] {
        // A message's box changes each of its children and sends a notice per child. The flag
        // collapses all these notices into one queued FollowChecks, which clears the flag again.
        if (followPending_) return;
        followPending_ = true;
        // Queued, so it runs after the current run of changes has finished rather than in the
        // middle of it.
        QMetaObject::invokeMethod(
            this, [this] { FollowChecks(); }, Qt::QueuedConnection);
    });
    connect(cxButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxButtonCancle, &QPushButton::clicked, this, &QDialog::reject);

    auto* checks = new QHBoxLayout;
    checks->addWidget(cxButtonCheckAll);
    checks->addWidget(cxButtonCheckNone);
    checks->addStretch(1);
    auto* lines = new QGroupBox(QStringLiteral("导出的帧"), this);
    auto* linesLayout = new QHBoxLayout(lines);
    linesLayout->addWidget(cxRadioAllLines);
    linesLayout->addWidget(cxRadioShownLines);
    linesLayout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButtonOK);
    buttons->addWidget(cxButtonCancle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("信号："), this));
    layout->addWidget(cxTreeSignals, 1);
    layout->addLayout(checks);
    layout->addWidget(lines);
    layout->addLayout(buttons);
    resize(480, 480);
    // Sets OK's first state. With everything checked, OK is disabled only if no message has any
    // signals.
    FollowChecks();
}

void TSignalExportForm::CheckAll(bool checked) {
    // Blocks the per-item notices so the loop queues nothing. FollowChecks is called directly
    // afterwards instead.
    const QSignalBlocker quiet(cxTreeSignals);
    for (int i = 0; i < cxTreeSignals->topLevelItemCount(); ++i) {
        QTreeWidgetItem* message = cxTreeSignals->topLevelItem(i);
        for (int j = 0; j < message->childCount(); ++j)
            message->child(j)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    FollowChecks();
}

void TSignalExportForm::FollowChecks() {
    // Cleared first, so the next itemChanged queues a new run.
    followPending_ = false;
    bool any = false;
    for (int i = 0; i < cxTreeSignals->topLevelItemCount(); ++i) {
        QTreeWidgetItem* message = cxTreeSignals->topLevelItem(i);
        // Only top-level rows are scanned. A partly or fully checked message means at least one of
        // its signals is checked.
        if (message->checkState(0) != Qt::Unchecked) {
            any = true;
            break;
        }
    }
    cxButtonOK->setEnabled(any);
}

std::vector<TExportSignal> TSignalExportForm::Chosen() const {
    std::vector<TExportSignal> chosen;
    for (int i = 0; i < cxTreeSignals->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* message = cxTreeSignals->topLevelItem(i);
        // Tree row i was built from messages_[i] in the constructor, so the two line up.
        const TMessageChoice& choice = messages_[static_cast<size_t>(i)];
        for (int j = 0; j < message->childCount(); ++j) {
            if (message->child(j)->checkState(0) == Qt::Checked)
                chosen.push_back({choice.Id, choice.Extended, j});
        }
    }
    return chosen;
}

bool TSignalExportForm::ShownLinesOnly() const { return cxRadioShownLines->isChecked(); }
