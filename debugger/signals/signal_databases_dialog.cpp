/*
 * Shows the database list as a table and lets the user edit it. Fill rebuilds every row from
 * TSignalDatabases::List() each time the list emits Changed, so the table follows changes made
 * here or anywhere else. Remove and Move go to the list directly, while import and reload are left
 * to the callbacks given to the constructor. The current row is carried across a rebuild by its
 * index, and FollowCurrent enables the buttons according to that row's place.
 */
#include "signal_databases_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "signal_databases.h"

namespace {

// The text of the state column, which is also its tooltip; a ChangedOnDisk database with an empty
// Error gets the shorter text.
QString StateText(const TSignalDatabase& database) {
    switch (TSignalDatabases::StateOf(database)) {
        case TDatabaseState::Loaded:
            return QStringLiteral("已载入");
        case TDatabaseState::NotRead:
            return QStringLiteral("未载入：%1").arg(database.Error);
        case TDatabaseState::FileGone:
            return QStringLiteral("文件不存在（按已读内容解码）");
        case TDatabaseState::ChangedOnDisk:
            return database.Error.isEmpty()
                       ? QStringLiteral("磁盘上已改动")
                       : QStringLiteral("磁盘上已改动，未能重新读取：%1").arg(database.Error);
    }
    // Reached only for a value outside the enum's four, and the cell is then empty.
    return {};
}

// Auto-default is off so that Enter does not press whichever side button has focus.
QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TSignalDatabasesDialog::TSignalDatabasesDialog(TSignalDatabases& databases,
                                               std::function<void()> import,
                                               std::function<void(int)> reload, QWidget* parent)
    : QDialog(parent),
      databases_(databases),
      import_(std::move(import)),
      reload_(std::move(reload)) {
    setObjectName(QStringLiteral("SignalDatabasesDlg"));
    setWindowTitle(QStringLiteral("数据库"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("SignalDatabaseList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("报文数"),
                            QStringLiteral("信号数"), QStringLiteral("未能读取的行"),
                            QStringLiteral("状态")});
    list_->header()->setStretchLastSection(true);
    note_ =
        new QLabel(QStringLiteral("同一报文由多个数据库描述时，按排在前面的数据库解码。"), this);
    note_->setWordWrap(true);
    auto* importButton = Button("BtnImportDbc", QStringLiteral("导入…"), this);
    remove_ = Button("BtnRemoveDbc", QStringLiteral("移除"), this);
    up_ = Button("BtnMoveDbcUp", QStringLiteral("上移"), this);
    down_ = Button("BtnMoveDbcDown", QStringLiteral("下移"), this);
    reloadButton_ = Button("BtnReloadDbc", QStringLiteral("重新载入"), this);
    auto* side = new QVBoxLayout;
    for (QPushButton* button : {importButton, remove_, up_, down_, reloadButton_})
        side->addWidget(button);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list_, 1);
    body->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(note_);
    layout->addWidget(buttons);

    connect(importButton, &QPushButton::clicked, this, [this] { import_(); });
    connect(remove_, &QPushButton::clicked, this, &TSignalDatabasesDialog::RemoveClick);
    connect(up_, &QPushButton::clicked, this, &TSignalDatabasesDialog::MoveUpClick);
    connect(down_, &QPushButton::clicked, this, &TSignalDatabasesDialog::MoveDownClick);
    connect(reloadButton_, &QPushButton::clicked, this, &TSignalDatabasesDialog::ReloadClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::currentItemChanged, this, &TSignalDatabasesDialog::FollowCurrent);
    // Every change of the list, made here or elsewhere, rebuilds the rows. The rows keep only text
    // and no pointers into the list, so a change leaves nothing stale in the table.
    connect(&databases_, &TSignalDatabases::Changed, this, &TSignalDatabasesDialog::Fill);
    Fill();
    resize(760, 320);
}

void TSignalDatabasesDialog::Fill() {
    // The current row is kept by index. With 3 rows and the last one current, a removal leaves 2,
    // and min(2, 1) selects the new last row. An empty list gives max(-1, 0) = 0, then min(0, -1)
    // = -1, which means no current row.
    const int current = std::max(CurrentIndex(), 0);
    list_->clear();
    for (const auto& database : databases_.List()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kFile, QDir::toNativeSeparators(database->FilePath));
        item->setToolTip(kFile, item->text(kFile));
        // The counts come from what was read, not from Loaded: a database with no messages,
        // whether never read or read empty, shows a dash.
        const bool read = !database->Database.messages().empty();
        item->setText(kMessages, read ? QString::number(database->Database.messages().size())
                                      : QStringLiteral("—"));
        item->setText(kSignals,
                      read ? QString::number(database->SignalCount()) : QStringLiteral("—"));
        item->setText(kIssues, QString::number(database->Issues.size()));
        if (!database->Issues.empty()) item->setToolTip(kIssues, IssueLines(database->Issues));
        item->setText(kState, StateText(*database));
        item->setToolTip(kState, item->text(kState));
        for (int column : {kMessages, kSignals, kIssues})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Every column but the stretched state column is fitted to its text; the file column is then
    // held to 360 pixels, and its full path stays in the tooltip.
    for (int column = 0; column < kState; ++column) list_->resizeColumnToContents(column);
    list_->setColumnWidth(kFile, std::min(list_->columnWidth(kFile), 360));
    SetCurrentIndex(std::min(current, list_->topLevelItemCount() - 1));
    FollowCurrent();
}

int TSignalDatabasesDialog::CurrentIndex() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? list_->indexOfTopLevelItem(item) : -1;
}

void TSignalDatabasesDialog::SetCurrentIndex(int index) {
    list_->setCurrentItem(index >= 0 ? list_->topLevelItem(index) : nullptr);
}

// Remove and reload need a current row. Up is off on the first row and down on the last, so with 3
// rows and row 2 current, only down is off.
void TSignalDatabasesDialog::FollowCurrent() {
    const int index = CurrentIndex();
    const int count = list_->topLevelItemCount();
    remove_->setEnabled(index >= 0);
    reloadButton_->setEnabled(index >= 0);
    up_->setEnabled(index > 0);
    down_->setEnabled(index >= 0 && index + 1 < count);
}

void TSignalDatabasesDialog::RemoveClick() {
    const int index = CurrentIndex();
    if (index < 0) return;
    // The table index is the list index, because Fill adds one row per database in list order; the
    // table is rebuilt through Changed, not here.
    databases_.Remove(databases_.List()[static_cast<size_t>(index)]->FilePath);
}

void TSignalDatabasesDialog::MoveUpClick() { Move(-1); }

void TSignalDatabasesDialog::MoveDownClick() { Move(+1); }

void TSignalDatabasesDialog::Move(int step) {
    const int index = CurrentIndex();
    // The list's Move returns false at an end. Fill, run on Changed, keeps the old index current,
    // so the selection is moved with the row: moving row 1 up selects row 0.
    if (!databases_.Move(index, step)) return;
    SetCurrentIndex(index + step);
}

void TSignalDatabasesDialog::ReloadClick() {
    const int index = CurrentIndex();
    // Reading the file and reporting its unread lines belong to the callback; any resulting change
    // reaches the table through Changed.
    if (index >= 0) reload_(index);
}
