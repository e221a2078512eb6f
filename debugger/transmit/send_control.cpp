#include "send_control.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <utility>

#include "data_types.h"

std::unique_ptr<TSendControl> BuildSendControl(QWidget* tab, TSendControlKind kind, bool portOpen) {
    const bool basic = kind == TSendControlKind::Basic;
    auto record = std::make_unique<TSendControl>();
    record->Timer = new QTimer(tab);
    record->Timer->setInterval(100);
    record->GroupBox = basic ? new QGroupBox(tab) : new QGroupBox(QStringLiteral("发送控制"), tab);
    record->GroupBox->setFixedSize(158, 136);
    QGroupBox* box = record->GroupBox;
    const auto label = [box](const QString& text, int x, int y) {
        auto* l = new QLabel(text, box);
        l->move(x, y);
        l->setAttribute(Qt::WA_TranslucentBackground);
        return l;
    };
    const auto list = [box](const QStringList& items, const QString& text, int y) {
        auto* combo = new QComboBox(box);
        combo->addItems(items);
        combo->setCurrentText(text);
        combo->setGeometry(80, y, 65, 21);
        return combo;
    };
    if (!basic) {
        record->FormatLabel = label(QStringLiteral("帧格式"), 24, 17);
        record->FormatComboBox = list({kStandardFrame, kExtendedFrame}, kExtendedFrame, 16);
        record->TypeLabel = label(QStringLiteral("帧类型"), 24, 38);
        record->TypeComboBox = list({kDataFrame, kRemoteFrame}, kDataFrame, 39);
    }
    record->AutoSendCheckBox = new QCheckBox(QStringLiteral("定时发送"), box);
    record->AutoSendCheckBox->setGeometry(16, 60, 121, 19);
    record->IntervalLabel = label(QStringLiteral("发送间隔"), 16, 84);
    record->IntervalEdit = new QLineEdit(QStringLiteral("1000"), box);
    record->IntervalEdit->setGeometry(72, 83, 49, 19);
    record->IntervalEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d+")), record->IntervalEdit));
    record->IntervalUnitLabel = label(QStringLiteral("ms"), 127, 84);
    record->SendButton = new QPushButton(QStringLiteral("发送"), box);
    record->SendButton->setGeometry(80, 105, 65, 22);
    record->SendButton->setEnabled(portOpen);
    record->AutoSendCheckBox->setEnabled(portOpen);
    QWidget::setTabOrder(record->SendButton, record->AutoSendCheckBox);
    QWidget::setTabOrder(record->AutoSendCheckBox, record->IntervalEdit);
    if (!basic) {
        QWidget::setTabOrder(record->IntervalEdit, record->FormatComboBox);
        QWidget::setTabOrder(record->FormatComboBox, record->TypeComboBox);
    }
    static_cast<QBoxLayout*>(tab->layout())->addWidget(box, 0, Qt::AlignTop);

    if (basic) {
        const std::pair<QObject*, const char*> names[] = {
            {record->Timer, "AutoSendTimerDefault"},
            {record->GroupBox, "cxGroupBoxDefault"},
            {record->SendButton, "cxButtonSendDefault"},
            {record->AutoSendCheckBox, "cxCheckBoxAutoSendDefault"},
            {record->IntervalEdit, "cxMaskEditSendIntervalDefault"},
            {record->IntervalLabel, "cxLabelSendIntervalDefault"},
            {record->IntervalUnitLabel, "cxLabelSendIntervalUnit"},
        };
        for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
    } else {
        RenameSendControl(*record, tab->objectName());
    }
    return record;
}

void RenameSendControl(TSendControl& record, const QString& prefix) {
    const std::pair<QObject*, const char*> parts[] = {
        {record.Timer, "AutoSendTimer"},
        {record.GroupBox, "cxGroupBox"},
        {record.SendButton, "cxButtonSend"},
        {record.AutoSendCheckBox, "cxCheckBoxAutoSend"},
        {record.IntervalEdit, "cxMaskEditSendInterval"},
        {record.IntervalLabel, "cxLabelSendInterval"},
        {record.IntervalUnitLabel, "cxLabelSendIntervalUnit"},
        {record.FormatComboBox, "cxComboBoxFormat"},
        {record.TypeComboBox, "cxComboBoxType"},
        {record.FormatLabel, "cxLabelFormat"},
        {record.TypeLabel, "cxLabelType"},
    };
    for (const auto& [object, suffix] : parts) {
        if (object) object->setObjectName(prefix + QLatin1String(suffix));
    }
}
