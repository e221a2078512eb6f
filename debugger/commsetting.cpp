#include "commsetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <iterator>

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
// The bus rate an slcan adapter opens at while none is stored.
constexpr int kDefaultCanBitRate = 500000;

// The kinds as the dialog lists them, with the names the store keeps.
struct TKindEntry {
    korvex::AdapterKind Kind;
    const char* StoredName;
    const char* Caption;
};
constexpr TKindEntry kKinds[] = {{korvex::AdapterKind::kKorvex, "Korvex", "Korvex"},
                                 {korvex::AdapterKind::kSlcan, "slcan", "slcan"},
                                 {korvex::AdapterKind::kAuto, "auto", "自动识别"}};
constexpr int kCanBitRates[] = {10000,  20000,  50000,  100000, 125000,
                                250000, 500000, 800000, 1000000};

// Anything but a name the dialog writes, NULL included, is the Korvex adapter.
korvex::AdapterKind KindOfStoredName(const QString& name) {
    for (const TKindEntry& entry : kKinds)
        if (name == QLatin1String(entry.StoredName)) return entry.Kind;
    return korvex::AdapterKind::kKorvex;
}

int IndexOfKind(korvex::AdapterKind kind) {
    for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i)
        if (kKinds[i].Kind == kind) return i;
    return 0;
}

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

TCommSettingDlg::TCommSettingDlg(const TStore& store, const korvex::CanLink& link, QWidget* parent)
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
    LabelAdapterKind = new QLabel(QStringLiteral("适配器："), this);
    LabelAdapterKind->setObjectName("LabelAdapterKind");
    ComboBoxAdapterKind = new QComboBox(this);
    ComboBoxAdapterKind->setObjectName("ComboBoxAdapterKind");
    for (const TKindEntry& entry : kKinds)
        ComboBoxAdapterKind->addItem(QString::fromUtf8(entry.Caption),
                                     QString::fromLatin1(entry.StoredName));
    LabelCanBitRate = new QLabel(QStringLiteral("CAN 波特率："), this);
    LabelCanBitRate->setObjectName("LabelCanBitRate");
    ComboBoxCanBitRate = new QComboBox(this);
    ComboBoxCanBitRate->setObjectName("ComboBoxCanBitRate");
    for (int rate : kCanBitRates) ComboBoxCanBitRate->addItem(QString::number(rate), rate);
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
    grid->addWidget(LabelAdapterKind, 2, 0);
    grid->addWidget(ComboBoxAdapterKind, 2, 1, 1, 2);
    grid->addWidget(LabelCanBitRate, 3, 0);
    grid->addWidget(ComboBoxCanBitRate, 3, 1, 1, 2);
    grid->addWidget(Button1, 4, 1);
    grid->addWidget(Button2, 4, 2);
    // The list names each port's device, so the dialog grows with its longest entry.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    korvex::ui::ConnectHandler(Button1, &QPushButton::clicked, this,
                               &TCommSettingDlg::Button1Click);
    korvex::ui::ConnectHandler(Button2, &QPushButton::clicked, this,
                               &TCommSettingDlg::Button2Click);
    korvex::ui::ConnectHandler(ButtonRefresh, &QPushButton::clicked, this,
                               &TCommSettingDlg::ButtonRefreshClick);
    korvex::ui::ConnectHandler(ComboBoxAdapterKind, &QComboBox::currentIndexChanged, this,
                               &TCommSettingDlg::ComboBoxAdapterKindChange);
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
        AdapterKind = korvex::AdapterKind::kKorvex;
        CanBitRate = 0;
    } else {
        PortNumber = ADOQuery->AsInteger("COM");
        // An empty rate is no rate, as NULL is.
        BaudRate = ADOQuery->AsString("BaudRate").isEmpty() ? 0 : ADOQuery->AsInteger("BaudRate");
        AdapterKind = KindOfStoredName(ADOQuery->AsString("AdapterKind"));
        CanBitRate = ADOQuery->AsString("CanBitRate").toInt();
    }
    CloseQuery(*ADOQuery);
    if (BaudRate <= 0) BaudRate = kDefaultBaudRate;
    Edit1->setText(QString::number(BaudRate));
    int rateIndex = ComboBoxCanBitRate->findData(CanBitRate);
    if (rateIndex < 0) {
        // A rate slcan has no code for (or none stored) is not offered: the default is.
        CanBitRate = kDefaultCanBitRate;
        rateIndex = ComboBoxCanBitRate->findData(CanBitRate);
    }
    ComboBoxCanBitRate->setCurrentIndex(rateIndex);
    ComboBoxAdapterKind->setCurrentIndex(IndexOfKind(AdapterKind));
    ComboBoxAdapterKindChange();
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
    const int kindIndex = std::max(ComboBoxAdapterKind->currentIndex(), 0);
    AdapterKind = kKinds[kindIndex].Kind;
    CanBitRate = ComboBoxCanBitRate->currentData().toInt();
    ExecQuery(*ADOQuery, stmt::UpdatePort(port, baud));
    ExecQuery(*ADOQuery,
              stmt::UpdateAdapter(QString::fromLatin1(kKinds[kindIndex].StoredName), CanBitRate));
    CloseQuery(*ADOQuery);
    accept();
}

void TCommSettingDlg::Button2Click() { reject(); }

void TCommSettingDlg::ButtonRefreshClick() { RefreshPortList(); }

// The Korvex adapter keeps its bus rate itself (the configurator sets it); slcan is told at open.
void TCommSettingDlg::ComboBoxAdapterKindChange() {
    const bool slcanPossible =
        ComboBoxAdapterKind->currentData().toString() != QLatin1String(kKinds[0].StoredName);
    LabelCanBitRate->setEnabled(slcanPossible);
    ComboBoxCanBitRate->setEnabled(slcanPossible);
}
