#include "commsetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "application.h"
#include "config_statements.h"
#include "rt_com.h"
#include "serial_port.h"
#include "store.h"

namespace {

// A baud rate box that holds no number opens at the adapter's fastest rate.
constexpr int kFallbackBaudRate = 921600;
// The adapter's rate as it leaves the factory: shown while no rate is stored.
constexpr int kDefaultBaudRate = 115200;

// The chosen entry's number; with none chosen, the empty text raises the conversion error.
int ChosenPort(const QComboBox& list) {
    const QVariant port = list.currentData();
    return port.isValid() ? port.toInt() : StrToInt(list.currentText().mid(3));
}

// "COM5 — /dev/ttyUSB0, FT232R USB UART": what each number is, so the adapter can be told apart
// from the machine's own ports.
QString PortItemText(int port, const korvex::os::PortDevice& device) {
    QString text = QStringLiteral("COM%1").arg(port);
    if (device.device.empty()) return text;
    text += QStringLiteral(" — ") + QString::fromStdString(device.device);
    if (!device.product.empty())
        text += QStringLiteral(", ") + QString::fromStdString(device.product);
    return text;
}

}  // namespace

TCommSettingDlg::TCommSettingDlg(const TStore& store, const RT_COM& link, QWidget* parent)
    : QDialog(parent), link_(link), ADOQuery(std::make_unique<TStoreQuery>(store)) {
    setObjectName("CommSettingDlg");
    setWindowTitle(QStringLiteral("串口配置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("串口号："), this);
    Label1->setObjectName("Label1");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ButtonRefresh = new QPushButton(QStringLiteral("刷新"), this);
    ButtonRefresh->setObjectName("ButtonRefresh");
    ButtonRefresh->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("波特率："), this);
    Label2->setObjectName("Label2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(ButtonRefresh, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1, 1, 2);
    grid->addWidget(Button1, 2, 1);
    grid->addWidget(Button2, 2, 2);
    // The list names each port's device, so the dialog grows with its longest entry.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    korvex::ui::ConnectHandler(Button1, &QPushButton::clicked, this,
                               &TCommSettingDlg::Button1Click);
    korvex::ui::ConnectHandler(Button2, &QPushButton::clicked, this,
                               &TCommSettingDlg::Button2Click);
    korvex::ui::ConnectHandler(ButtonRefresh, &QPushButton::clicked, this,
                               &TCommSettingDlg::ButtonRefreshClick);
    RefreshPortList();
}

void TCommSettingDlg::RefreshPortList() {
    ComboBox1->clear();
    // No port stored yet: the first one that looks like an adapter (a USB device or a COM link)
    // is offered, else the first one.
    int adapterLike = -1;
    for (int port : link_.ComPorts()) {
        const korvex::os::PortDevice device = korvex::os::DescribePort(port);
        ComboBox1->addItem(PortItemText(port, device), port);
        if (adapterLike < 0 && (device.linked || !device.product.empty()))
            adapterLike = ComboBox1->count() - 1;
    }
    suggested_ = adapterLike >= 0 ? adapterLike : (ComboBox1->count() > 0 ? 0 : -1);
    ComboBox1->setCurrentIndex(-1);
    FormShow();
}

void TCommSettingDlg::FormShow() {
    OpenQuery(*ADOQuery, stmt::SelectConfig());
    if (ADOQuery->Eof()) {
        PortNumber = 0;
        BaudRate = 0;
    } else {
        PortNumber = ADOQuery->AsInteger("COM");
        // An empty rate is no rate, as NULL is.
        BaudRate = ADOQuery->AsString("BaudRate").isEmpty() ? 0 : ADOQuery->AsInteger("BaudRate");
    }
    CloseQuery(*ADOQuery);
    if (BaudRate <= 0) BaudRate = kDefaultBaudRate;
    Edit1->setText(QString::number(BaudRate));
    const int stored = ComboBox1->findData(PortNumber);
    ComboBox1->setCurrentIndex(stored >= 0 || PortNumber != 0 ? stored : suggested_);
}

void TCommSettingDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Reported here rather than unwound through the toolkit's show handling.
    try {
        FormShow();
    } catch (const std::exception& error) {
        korvex::ui::ShowError(error);
    }
}

void TCommSettingDlg::Button1Click() {
    const int port = ChosenPort(*ComboBox1);
    bool ok = false;
    int baud = Edit1->text().toInt(&ok, 10);
    if (!ok) baud = kFallbackBaudRate;
    // In force for "打开串口" even when the store refuses to keep it.
    PortNumber = port;
    BaudRate = baud;
    ExecQuery(*ADOQuery, stmt::UpdatePort(port, baud));
    CloseQuery(*ADOQuery);
    accept();
}

void TCommSettingDlg::Button2Click() { reject(); }

void TCommSettingDlg::ButtonRefreshClick() { RefreshPortList(); }
