#include "signal_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSignalPickerForm::TSignalPickerForm(const TSignalDatabases& databases, uint32_t id, bool extended,
                                     const QString& signal, QWidget* parent)
    : QDialog(parent), databases_(databases), messages_(MessageChoices(databases)) {
    setObjectName("SignalPickerForm");
    setWindowTitle(QStringLiteral("选择信号"));
    cxListMessages = new QListWidget(this);
    cxListMessages->setObjectName("cxListMessages");
    cxListSignals = new QListWidget(this);
    cxListSignals->setObjectName("cxListSignals");
    for (const TMessageChoice& m : messages_) {
        auto* item = new QListWidgetItem(m.Text(), cxListMessages);
        item->setToolTip(m.File);
    }
    cxButtonOK = new QPushButton(QStringLiteral("确定"), this);
    cxButtonOK->setObjectName("cxButtonOK");
    cxButtonOK->setDefault(true);
    cxButtonCancle = new QPushButton(QStringLiteral("取消"), this);
    cxButtonCancle->setObjectName("cxButtonCancle");
    connect(cxListMessages, &QListWidget::currentRowChanged, this, [this] { ShowSignals(); });
    connect(cxListSignals, &QListWidget::currentRowChanged, this,
            [this](int row) { cxButtonOK->setEnabled(row >= 0); });
    connect(cxListSignals, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(cxButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxButtonCancle, &QPushButton::clicked, this, &QDialog::reject);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("报文："), this));
    left->addWidget(cxListMessages, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("信号："), this));
    right->addWidget(cxListSignals, 1);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButtonOK);
    buttons->addWidget(cxButtonCancle);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    cxButtonOK->setEnabled(false);
    for (size_t i = 0; i < messages_.size(); ++i)
        if (messages_[i].Id == id && messages_[i].Extended == extended)
            cxListMessages->setCurrentRow(static_cast<int>(i));
    for (size_t i = 0; i < signals_.size(); ++i)
        if (signals_[i].Name == signal) cxListSignals->setCurrentRow(static_cast<int>(i));
}

void TSignalPickerForm::ShowSignals() {
    cxListSignals->clear();
    signals_.clear();
    if (const TMessageChoice* m = Message())
        signals_ = SignalChoices(databases_, m->Id, m->Extended);
    for (const TSignalChoice& s : signals_) cxListSignals->addItem(s.Text());
    cxButtonOK->setEnabled(false);
}

const TMessageChoice* TSignalPickerForm::Message() const {
    const int row = cxListMessages->currentRow();
    if (row < 0 || row >= static_cast<int>(messages_.size())) return nullptr;
    return &messages_[static_cast<size_t>(row)];
}

QString TSignalPickerForm::Signal() const {
    const int row = cxListSignals->currentRow();
    if (row < 0 || row >= static_cast<int>(signals_.size())) return {};
    return signals_[static_cast<size_t>(row)].Name;
}
