/*
 * Main window of the configurator. The top group picks a COM port and a serial rate and opens the
 * adapter, either at the chosen rate or by probing every rate on a worker thread behind a progress
 * dialog. A successful connect reads the filters, flags and CAN bit rate into the two tabs and
 * then shows the tabs. Each later user action writes one setting through the config functions on
 * the shared channel can_ and reports it through ReportWrite. The flags fillingGrid_ and
 * revertingEnable_ mark grid changes made by the program, so the itemChanged handler writes
 * nothing for them.
 */
#include "mainfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>

#include "application.h"
#include "bit_rate_edit.h"
#include "filter_delegates.h"
#include "message_box.h"
#include "ui_mailbox.h"

using korvex::config::ConnectOutcome;
using korvex::ui::ConnectHandler;
namespace config = korvex::config;
using config::TMainForm;

namespace {

const QString kCaption = QStringLiteral("Korvex Config");
const QString kWriteFailed = QStringLiteral("配置失败！");
const QString kOpenFailed = QStringLiteral("打开串口失败！");
const QString kNoSerial = QStringLiteral("无法获取设备序列号，请确认串口号正确以及设备安装正确！");
const QString kSlcanAdapter = QStringLiteral(
    "这是一个 slcan 适配器（CANable、USBtin 等），它没有本程序设置的这些参数。\n"
    "它的 CAN 波特率在 KorvexDebug 的串口设置中选择：适配器选 slcan。");
const QString kStandard = QStringLiteral("标准");
const QString kExtended = QStringLiteral("扩展");
const QString kOutOfRange = QStringLiteral("数据大小超出范围！");
// "自动重发：开" — the box's own text and what was written.
QString FlagSetting(const QCheckBox* box) {
    return box->text() + (box->isChecked() ? QStringLiteral("：开") : QStringLiteral("：关"));
}

const QString kLastConnectedBaud = QStringLiteral("LastConnectedBaud");

// The store is opened with fixed organisation and program names in the user's native format.
// SettingsFile reports this same file, so the command-line answer names where the last connected
// rate is kept.
QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("korvex"),
                     QStringLiteral("KorvexConfigPrj"));
}

// Only ItemIsEnabled is set, so the cell can be neither selected nor edited, as the row number
// column needs.
QTableWidgetItem* FixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// A cell that was never filled has no item and reads as empty, which RowValues treats as an empty
// cell.
QString CellString(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void SetCellString(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
    } else {
        grid->setItem(row, column, new QTableWidgetItem(text));
    }
}

// A missing item counts as unchecked.
bool IsChecked(QTableWidget* grid, int row) {
    const QTableWidgetItem* item = grid->item(row, TMainForm::kColEnable);
    return item && item->checkState() == Qt::Checked;
}

// Runs a handler when the watched widget is hidden by the program, not by the window system (a
// minimised window).
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* widget, std::function<void()> hidden) : hidden_(std::move(hidden)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // spontaneous() is true for hides caused by the window system, such as minimising, and
        // those must not count as a cancel.
        if (event->type() == QEvent::Hide && !event->spontaneous()) hidden_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> hidden_;
};

}  // namespace

namespace korvex::config {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    BuildWindow();
    // The port list is filled at start; the tabs stay hidden until a connection succeeds.
    ButtonRefreshClick();
    ShowTabs(false);
}

TMainForm::~TMainForm() = default;

QString TMainForm::SettingsFile() { return Settings().fileName(); }

void TMainForm::BuildWindow() {
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("KorvexConfig for Tolvan"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);

    GroupBoxPort = new QGroupBox(QStringLiteral("串口配置"), central);
    GroupBoxPort->setObjectName("GroupBoxPort");
    auto* portGrid = new QGridLayout(GroupBoxPort);
    Label1 = new QLabel(QStringLiteral("请选择串口号："), GroupBoxPort);
    Label1->setObjectName("Label1");
    ComboBoxComPorts = new QComboBox(GroupBoxPort);
    ComboBoxComPorts->setObjectName("ComboBoxComPorts");
    ButtonRefresh = new QPushButton(QStringLiteral("刷新列表"), GroupBoxPort);
    ButtonRefresh->setObjectName("ButtonRefresh");
    Label2 = new QLabel(QStringLiteral("串口波特率："), GroupBoxPort);
    Label2->setObjectName("Label2");
    InputUSARTBaud = new QComboBox(GroupBoxPort);
    InputUSARTBaud->setObjectName("InputUSARTBaud");
    ButtonConnect = new QPushButton(QStringLiteral("打开串口"), GroupBoxPort);
    ButtonConnect->setObjectName("ButtonConnect");
    Label3 = new QLabel(QStringLiteral("设备序列号:"), GroupBoxPort);
    Label3->setObjectName("Label3");
    Label3->setEnabled(false);
    LabelCPUID = new QLabel(GroupBoxPort);
    LabelCPUID->setObjectName("LabelCPUID");
    LabelCPUID->setEnabled(false);
    LabelCPUID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both rate combos list BaudRates in order, so a combo index, an index into BaudRates and
    // outcome.rateIndex all name the same rate. Index -1 means no rate is chosen, which makes
    // ButtonConnectClick probe.
    for (int rate : config::BaudRates()) InputUSARTBaud->addItem(QString::number(rate));
    InputUSARTBaud->setCurrentIndex(-1);
    portGrid->addWidget(Label1, 0, 0);
    portGrid->addWidget(ComboBoxComPorts, 0, 1);
    portGrid->addWidget(ButtonRefresh, 0, 2);
    portGrid->addWidget(Label2, 1, 0);
    portGrid->addWidget(InputUSARTBaud, 1, 1);
    portGrid->addWidget(ButtonConnect, 1, 2);
    portGrid->addWidget(Label3, 2, 0);
    portGrid->addWidget(LabelCPUID, 2, 1, 1, 2);
    layout->addWidget(GroupBoxPort);

    PageControl = new QTabWidget(central);
    PageControl->setObjectName("PageControl");
    TabSheetCAN = BuildCanPage();
    TabSheetUSART = BuildSerialPage();
    PageControl->addTab(TabSheetCAN, QStringLiteral("CAN接口配置"));
    PageControl->addTab(TabSheetUSART, QStringLiteral("串口配置"));
    layout->addWidget(PageControl, 1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    auto* credit = new QLabel(QStringLiteral("KorvexConfig  Korvex CAN tools team"), bar);
    credit->setObjectName("StatusPaneLeft");
    auto* version = new QLabel(QStringLiteral("V1.0.0.0"), bar);
    version->setObjectName("StatusPaneRight");
    bar->addWidget(credit, 1);
    bar->addPermanentWidget(version);
    setStatusBar(bar);

    ConnectHandler(ButtonRefresh, &QPushButton::clicked, this, &TMainForm::ButtonRefreshClick);
    ConnectHandler(ButtonConnect, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
    setFixedSize(373, 403);
}

QWidget* TMainForm::BuildCanPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheetCAN");
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);

    Label4 = new QLabel(QStringLiteral("CAN总线波特率"), page);
    Label4->setObjectName("Label4");
    EditCANBaudRate = new config::BitRateEdit(page);
    EditCANBaudRate->setObjectName("EditCANBaudRate");
    ButtonSetCANBaudRate = new QPushButton(QStringLiteral("配置波特率"), page);
    ButtonSetCANBaudRate->setObjectName("ButtonSetCANBaudRate");
    CheckBoxART = new QCheckBox(QStringLiteral("自动重发"), page);
    CheckBoxART->setObjectName("CheckBoxART");
    CheckBoxABOM = new QCheckBox(QStringLiteral("自动离线管理"), page);
    CheckBoxABOM->setObjectName("CheckBoxABOM");
    RzButton1 = new QPushButton(QStringLiteral("恢复\n出厂设置"), page);
    RzButton1->setObjectName("RzButton1");
    Label8 = new QLabel(QStringLiteral("接收过滤器配置"), page);
    Label8->setObjectName("Label8");

    cxGrid1 = new QWidget(page);
    cxGrid1->setObjectName("cxGrid1");
    auto* gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    cxGrid1BandedTableView1 = new QTableWidget(0, 5, cxGrid1);
    QTableWidget* view = cxGrid1BandedTableView1;
    view->setObjectName("cxGrid1BandedTableView1");
    view->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("使能"),
                                     QStringLiteral("标识符"), QStringLiteral("掩码"),
                                     QStringLiteral("格式")});
    // Only the visual order changes: format appears third, while the code keeps addressing it by
    // its logical column kColFormat.
    view->horizontalHeader()->moveSection(kColFormat, 2);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(kColIndex, QHeaderView::Fixed);
    view->setColumnWidth(kColIndex, 35);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger opens an editor, so a single click on an id, mask or format cell starts editing
    // it.
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    gridLayout->addWidget(view);

    auto* indexColumn = new QStyledItemDelegate(view);
    indexColumn->setObjectName("cxGrid1BandedTableView1ColumnIndex");
    auto* enableColumn = new QStyledItemDelegate(view);
    enableColumn->setObjectName("cxGrid1BandedTableView1ColumnEnable");
    auto* idColumn = new config::FilterCellDelegate(QStringLiteral(" 确定"), view);
    idColumn->setObjectName("cxGrid1BandedTableView1ColumnID");
    auto* maskColumn = new config::FilterCellDelegate(QStringLiteral("确定"), view);
    maskColumn->setObjectName("cxGrid1BandedTableView1ColumnMask");
    auto* formatColumn = new config::FilterFormatDelegate(view);
    formatColumn->setObjectName("cxGrid1BandedTableView1ColumnFormat");
    // Kept so the close-up handler can ask which row's list closed.
    cxGrid1BandedTableView1ColumnFormat = formatColumn;
    view->setItemDelegateForColumn(kColIndex, indexColumn);
    view->setItemDelegateForColumn(kColEnable, enableColumn);
    view->setItemDelegateForColumn(kColId, idColumn);
    view->setItemDelegateForColumn(kColMask, maskColumn);
    view->setItemDelegateForColumn(kColFormat, formatColumn);

    grid->addWidget(Label4, 0, 0);
    grid->addWidget(EditCANBaudRate, 0, 1);
    grid->addWidget(ButtonSetCANBaudRate, 0, 2);
    grid->addWidget(CheckBoxART, 1, 0);
    grid->addWidget(CheckBoxABOM, 1, 1);
    grid->addWidget(RzButton1, 1, 2, 2, 1);
    grid->addWidget(Label8, 2, 0);
    grid->addWidget(cxGrid1, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    ConnectHandler(CheckBoxART, &QCheckBox::clicked, this, &TMainForm::CheckBoxARTClick);
    ConnectHandler(CheckBoxABOM, &QCheckBox::clicked, this, &TMainForm::CheckBoxABOMClick);
    ConnectHandler(ButtonSetCANBaudRate, &QPushButton::clicked, this,
                   &TMainForm::ButtonSetCANBaudRateClick);
    ConnectHandler(RzButton1, &QPushButton::clicked, this, &TMainForm::RzButton1Click);
    // The id and mask buttons share one handler, which writes the whole row at the view's current
    // row.
    ConnectHandler(idColumn, &config::FilterCellDelegate::buttonClicked, this,
                   &TMainForm::cxGrid1BandedTableView1ColumnIDPropertiesButtonClick);
    ConnectHandler(maskColumn, &config::FilterCellDelegate::buttonClicked, this,
                   &TMainForm::cxGrid1BandedTableView1ColumnIDPropertiesButtonClick);
    ConnectHandler(formatColumn, &config::FilterFormatDelegate::closeUp, this,
                   &TMainForm::cxGrid1BandedTableView1ColumnFormatPropertiesCloseUp);
    // itemChanged also fires for changes made by the program. Only enable-column changes made
    // outside ReadAllSettings and the header toggle reach the write.
    ConnectHandler(view, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == kColEnable && !fillingGrid_)
            cxGrid1BandedTableView1ColumnEnablePropertiesChange(item->row());
    });
    ConnectHandler(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                   [this](int column) {
                       if (column == kColEnable) cxGrid1BandedTableView1ColumnEnableHeaderClick();
                   });
    return page;
}

QWidget* TMainForm::BuildSerialPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheetUSART");
    auto* layout = new QHBoxLayout(page);
    lbl1 = new QLabel(QStringLiteral("串口波特率"), page);
    lbl1->setObjectName("lbl1");
    CBUSARTBaud = new QComboBox(page);
    CBUSARTBaud->setObjectName("CBUSARTBaud");
    for (int rate : config::BaudRates()) CBUSARTBaud->addItem(QString::number(rate));
    // ReadAllSettings later copies the connect combo's index here.
    CBUSARTBaud->setCurrentIndex(-1);
    btn1 = new QPushButton(QStringLiteral("确定"), page);
    btn1->setObjectName("btn1");
    layout->addWidget(lbl1);
    layout->addWidget(CBUSARTBaud, 1);
    layout->addWidget(btn1);
    layout->setAlignment(Qt::AlignTop);
    ConnectHandler(btn1, &QPushButton::clicked, this, &TMainForm::btn1Click);
    return page;
}

void TMainForm::Inform(const QString& text) {
    korvex::ui::ShowMessage(this, kCaption, text, QMessageBox::Information);
}

void TMainForm::Fail(const QString& text) {
    korvex::ui::ShowMessage(this, kCaption, text, QMessageBox::Critical);
}

// For kLinkFailure the port's last error is described, with a generic text when that description
// is empty. Codes not listed are shown by number.
QString TMainForm::WriteFailureCause(int result) const {
    switch (result) {
        case kLinkTimeout:
            return QStringLiteral("%1 ms 内无应答").arg(config::kReplyTimeoutMs);
        case kLinkFailure: {
            const QString port =
                QString::fromStdString(korvex::DescribePortError(can_.LastError()));
            return port.isEmpty() ? QStringLiteral("串口写入失败") : port;
        }
        case kLinkBadArgument:
            return QStringLiteral("设置值无效");
        default:
            return QStringLiteral("结果代码 %1").arg(result);
    }
}

void TMainForm::ShowStatus(const QString& text) {
    statusBar()->showMessage(text);
    // A port's fault may run past the window's width.
    statusBar()->setToolTip(text);
}

// Success only updates the status bar. A failure also opens a critical box, which adds the cause
// only for a port fault; for other failures the cause appears only in the status bar.
void TMainForm::ReportWrite(const QString& setting, int result) {
    if (result == kLinkSuccess) {
        ShowStatus(setting + QStringLiteral("：已写入，适配器已确认"));
        return;
    }
    const QString cause = WriteFailureCause(result);
    ShowStatus(setting + QStringLiteral("：写入失败，") + cause);
    // The port's own fault names its remedy, as when opening fails.
    Fail(result == kLinkFailure ? kWriteFailed + QLatin1Char('\n') + cause : kWriteFailed);
}

// While connected, the port combo, its labels and the refresh button are disabled and the serial
// number is shown enabled; false does the reverse.
void TMainForm::SetLockState(bool on) {
    Label3->setEnabled(on);
    LabelCPUID->setEnabled(on);
    ComboBoxComPorts->setEnabled(!on);
    Label1->setEnabled(!on);
    Label2->setEnabled(!on);
    ButtonRefresh->setEnabled(!on);
}

void TMainForm::ShowTabs(bool shown) {
    PageControl->setTabVisible(PageControl->indexOf(TabSheetCAN), shown);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetUSART), shown);
}

// An empty scan keeps the previous entries. Entries read COMn, which ButtonConnectClick parses
// back with mid(3), for example COM7 gives 7. No entry is selected, so the user must pick one.
void TMainForm::ButtonRefreshClick() {
    const std::vector<int> ports = can_.ComPorts();
    if (ports.empty()) return;
    ComboBoxComPorts->clear();
    for (int port : ports) ComboBoxComPorts->addItem(QStringLiteral("COM%1").arg(port));
    ComboBoxComPorts->setCurrentIndex(-1);
}

// Closes the channel and returns the window to its unconnected look: tabs hidden, port choice
// unlocked and serial number cleared.
void TMainForm::Disconnect() {
    can_.Close();
    ButtonConnect->setText(QStringLiteral("打开串口"));
    ShowTabs(false);
    InputUSARTBaud->setEnabled(true);
    SetLockState(false);
    LabelCPUID->clear();
}

void TMainForm::ButtonConnectClick() {
    // The same button opens and closes; an open channel is simply disconnected.
    if (can_.IsOpen()) {
        Disconnect();
        return;
    }
    if (ComboBoxComPorts->currentIndex() < 0) return;
    const int port = ComboBoxComPorts->currentText().mid(3).toInt();

    // When no serial rate is chosen, every rate is probed, and RecognizeSlcan then receives rate
    // 0.
    const bool probe = InputUSARTBaud->currentIndex() < 0;
    const int rate = probe ? 0 : InputUSARTBaud->currentText().toInt();
    ConnectOutcome outcome =
        probe ? ProbeWithProgress(port) : config::ConnectAtRate(can_, port, rate);
    config::RecognizeSlcan(outcome, port, rate);
    // A serial number in the outcome is shown and locks the port choice before the status is
    // looked at.
    if (outcome.serial) {
        LabelCPUID->setText(QString::fromStdString(*outcome.serial));
        InputUSARTBaud->setEnabled(false);
        SetLockState(true);
    }
    switch (outcome.status) {
        case ConnectOutcome::Status::kOpenFailed:
            Fail(kOpenFailed + QLatin1Char('\n') +
                 QString::fromStdString(korvex::DescribePortError(can_.LastError())));
            return;
        case ConnectOutcome::Status::kNoSerialNumber:
            Fail(kNoSerial);
            return;
        case ConnectOutcome::Status::kSlcanAdapter:
            Fail(kSlcanAdapter);
            return;
        case ConnectOutcome::Status::kCancelled:
            return;
        case ConnectOutcome::Status::kConnected:
            break;
    }
    // After a probe the found rate is selected, so that rate is stored and mirrored on the serial
    // tab. The stored rate is handed to the next probe.
    if (probe) InputUSARTBaud->setCurrentIndex(outcome.rateIndex);
    Settings().setValue(kLastConnectedBaud, InputUSARTBaud->currentText().toInt());
    ReadAllSettings();
    ShowTabs(true);
    ButtonConnect->setText(QStringLiteral("关闭串口"));
}

// Runs ProbeRates on a worker thread while a local event loop keeps the window-modal dialog
// responsive. Progress updates and the final quit reach the UI thread through the mailbox.
ConnectOutcome TMainForm::ProbeWithProgress(int port) {
    const int rates = static_cast<int>(config::BaudRates().size());
    QProgressDialog progress(QString(), QStringLiteral("取消"), 0, rates, this);
    progress.setObjectName("ProbeProgress");
    progress.setWindowTitle(kCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Reaching the maximum must not reset or hide the dialog, or the watcher below would read that
    // hide as a cancel.
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    // Atomic because the watcher sets it on the UI thread while the probe callback reads it on the
    // worker.
    std::atomic<bool> cancelled{false};
    // The dialog hides itself when cancelled; nothing else hides it while the probe runs.
    HideWatcher watcher(&progress, [&] { cancelled.store(true); });
    ConnectOutcome outcome;
    QEventLoop loop;
    // After what its notices touch: those still waiting when the probe has ended are dropped.
    korvex::ui::TUiMailbox mailbox;
    // The channel and outcome are the probe thread's alone until it has finished.
    const int lastConnected = Settings().value(kLastConnectedBaud, 0).toInt();
    // Incremented only on the worker; each posted update captures its own attempt number by value.
    int attempts = 0;
    std::jthread probe = StartProbe([&, poster = mailbox.Poster()] {
        // The callback gets an index into BaudRates and returns true as long as no cancel has been
        // asked for.
        outcome = config::ProbeRates(can_, port, lastConnected, [&](int index) {
            const int attempt = attempts++;
            poster.Post([&progress, index, attempt, rates] {
                // With 29 rates, the third attempt sets the value to 2 and shows 3/29.
                progress.setValue(attempt);
                progress.setLabelText(QStringLiteral("正在尝试波特率 %1（%2/%3）")
                                          .arg(config::BaudRates()[static_cast<size_t>(index)])
                                          .arg(attempt + 1)
                                          .arg(rates));
            });
            return !cancelled.load();
        });
        // Posted once the probe has finished, whatever the result, so the loop ends on the UI
        // thread.
        poster.Post([&loop] { loop.quit(); });
    });
    loop.exec();
    // The loop may also end because the program quits: no further rates then.
    cancelled.store(true);
    // Joining before the return ensures the worker's writes to outcome and can_ are complete and
    // visible here.
    probe.join();
    return outcome;
}

// Starts the given probe on its own thread; the returned jthread joins on destruction unless it
// was joined before.
std::jthread TMainForm::StartProbe(std::function<void()> probe) {
    return std::jthread(std::move(probe));
}

// Rebuilds the fourteen filter rows and reads each one from the adapter, with fillingGrid_ set so
// the check-state changes made here write nothing.
void TMainForm::ReadAllSettings() {
    QTableWidget* view = cxGrid1BandedTableView1;
    fillingGrid_ = true;
    view->setRowCount(config::kFilterRowCount);
    for (int row = 0; row < config::kFilterRowCount; ++row) {
        view->setItem(row, kColIndex, FixedItem(QString::number(row + 1)));
        auto* enable = new QTableWidgetItem;
        enable->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        enable->setCheckState(Qt::Unchecked);
        view->setItem(row, kColEnable, enable);
        config::FilterWords words;
        // On a failed read the row keeps an unchecked box and whatever id, mask and format cells
        // it already had.
        if (config::ReadFilter(can_, row, &words) != kLinkSuccess) continue;
        const config::FilterCells cells = config::CellsFromWords(words);
        enable->setCheckState(cells.enabled ? Qt::Checked : Qt::Unchecked);
        SetCellString(view, row, kColFormat, cells.extended ? kExtended : kStandard);
        SetCellString(view, row, kColId, QString::fromStdString(cells.id));
        SetCellString(view, row, kColMask, QString::fromStdString(cells.mask));
    }
    fillingGrid_ = false;

    // Showing what was read is not a change of the user's: the boxes write only on a click.
    bool on = false;
    if (config::ReadFlag(can_, CMD_ABOM, &on) == kLinkSuccess) CheckBoxABOM->setChecked(on);
    if (config::ReadFlag(can_, CMD_ART, &on) == kLinkSuccess) CheckBoxART->setChecked(on);
    uint32_t bitRate = 0;
    // SetValue clears the typed mark, so writing this rate back asks no question.
    if (config::ReadU32(can_, CMD_CAN_BITRATE, &bitRate) == kLinkSuccess)
        EditCANBaudRate->SetValue(bitRate);
    // The same index works because both combos list BaudRates.
    CBUSARTBaud->setCurrentIndex(InputUSARTBaud->currentIndex());
}

void TMainForm::CheckBoxARTClick() {
    ReportWrite(FlagSetting(CheckBoxART),
                config::WriteFlag(can_, CMD_ART, CheckBoxART->isChecked()));
}

void TMainForm::CheckBoxABOMClick() {
    ReportWrite(FlagSetting(CheckBoxABOM),
                config::WriteFlag(can_, CMD_ABOM, CheckBoxABOM->isChecked()));
}

void TMainForm::ButtonSetCANBaudRateClick() {
    const uint32_t rate = EditCANBaudRate->Value();
    const QString setting = QStringLiteral("CAN总线波特率 %1").arg(rate);
    // A rate read from the adapter goes back as it was; a typed one off the usual rates is
    // most likely a slip, and the bus would stay silent with it.
    if (EditCANBaudRate->Typed() && !config::IsStandardCanBitRate(rate)) {
        // For a typed 120000 the question names 125000 or 100000, nearest first.
        QStringList nearest;
        for (uint32_t standard : config::NearestStandardCanBitRates(rate))
            nearest << QString::number(standard);
        const QString question =
            QStringLiteral(
                "%1 bit/s 不是标准的CAN总线波特率，最接近的标准波特率是 %2 bit/s。\n"
                "确定要写入 %1 bit/s 吗？")
                .arg(rate)
                .arg(nearest.join(QStringLiteral(" 或 ")));
        if (korvex::ui::ShowMessage(this, kCaption, question, QMessageBox::Question,
                                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            ShowStatus(setting + QStringLiteral("：未写入"));
            return;
        }
    }
    ReportWrite(setting, config::WriteU32(can_, CMD_CAN_BITRATE, rate));
}

void TMainForm::RzButton1Click() {
    const QString question = QStringLiteral(
        "恢复出厂设置将覆盖掉您的配置，确定要这样做吗？\n"
        "选择“是”恢复出厂设置\n"
        "选择“否”取消");
    const auto answer =
        korvex::ui::ShowMessage(this, QStringLiteral("恢复出厂设置"), question,
                                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    // Only Yes goes on. The settings are read again whatever the write returned.
    if (answer != QMessageBox::Yes) return;
    ReportWrite(QStringLiteral("恢复出厂设置"), config::WriteU32(can_, CMD_FACTORY_RESET, 1));
    ReadAllSettings();
}

// Fills values with the id and mask and returns a refusal text, or an empty string when the row
// may be written. The id is checked before the mask. An empty cell is refused only when the row is
// enabled and is otherwise sent as 0. Non-hex text, or more than eight digits, gives the
// out-of-range text.
QString TMainForm::RowValues(int row, bool enabled, uint32_t values[2]) const {
    QTableWidget* view = cxGrid1BandedTableView1;
    const QString texts[2] = {CellString(view, row, kColId), CellString(view, row, kColMask)};
    const QString emptyMessages[2] = {QStringLiteral("ID不能为空！"),
                                      QStringLiteral("MASK不能为空！")};
    for (int i = 0; i < 2; ++i) {
        values[i] = 0;
        if (texts[i].isEmpty()) {
            if (enabled) return emptyMessages[i];
            continue;
        }
        const auto value = config::ParseHex32(texts[i].toStdString());
        if (!value) return kOutOfRange;
        values[i] = *value;
    }
    return {};
}

void TMainForm::cxGrid1BandedTableView1ColumnEnablePropertiesChange(int row) {
    // The itemChanged caused by the revert below lands here and is swallowed once.
    if (revertingEnable_) {
        revertingEnable_ = false;
        return;
    }
    QTableWidget* view = cxGrid1BandedTableView1;
    // checked is the new state. Enabling a row with an empty cell is refused and the box unticked
    // again; bad hex text is refused in either direction.
    const bool checked = IsChecked(view, row);
    uint32_t values[2];
    if (const QString refusal = RowValues(row, checked, values); !refusal.isEmpty()) {
        Inform(refusal);
        // Put the box back; that change is marked so it is not handled as the user's.
        revertingEnable_ = true;
        view->item(row, kColEnable)->setCheckState(checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    // Any format text other than the extended one counts as standard.
    const bool extended = CellString(view, row, kColFormat) == kExtended;
    const config::FilterWords words{config::IdWord(values[0], checked, extended), values[1]};
    ReportWrite(QStringLiteral("接收过滤器 %1").arg(row + 1),
                config::WriteFilter(can_, row, words));
}

void TMainForm::cxGrid1BandedTableView1ColumnIDPropertiesButtonClick() {
    // The button sits in an open editor, so the view's current row is taken as the row to write.
    WriteRow(cxGrid1BandedTableView1->currentRow());
}

void TMainForm::cxGrid1BandedTableView1ColumnFormatPropertiesCloseUp() {
    WriteRow(cxGrid1BandedTableView1ColumnFormat->ClosedRow());
}

void TMainForm::WriteRow(int row) {
    QTableWidget* view = cxGrid1BandedTableView1;
    // -1 means there is no current row, or no close-up has recorded a row.
    if (row < 0) return;
    // The sizes come first here; the enable box looks at empty cells first.
    if (CellString(view, row, kColId).size() > 8 || CellString(view, row, kColMask).size() > 8) {
        Inform(kOutOfRange);
        return;
    }
    const bool enabled = IsChecked(view, row);
    uint32_t values[2];
    if (const QString refusal = RowValues(row, enabled, values); !refusal.isEmpty()) {
        Inform(refusal);
        return;
    }
    const bool extended = CellString(view, row, kColFormat) == kExtended;
    // The cells show the values cut to the format; the words carry them as typed.
    SetCellString(view, row, kColId, QString::fromStdString(config::CellText(values[0], extended)));
    SetCellString(view, row, kColMask,
                  QString::fromStdString(config::CellText(values[1], extended)));
    const config::FilterWords words{config::IdWord(values[0], enabled, extended), values[1]};
    ReportWrite(QStringLiteral("接收过滤器 %1").arg(row + 1),
                config::WriteFilter(can_, row, words));
}

void TMainForm::cxGrid1BandedTableView1ColumnEnableHeaderClick() {
    // Each click flips the stored flag and sets every box to match, so clicks alternate between
    // all ticked and all cleared. With fillingGrid_ held true, no row is written.
    enableHeaderToggle_ = !enableHeaderToggle_;
    // Back off also when an error stops the loop, or no later tick would be written.
    const QScopedValueRollback filling(fillingGrid_, true);
    QTableWidget* view = cxGrid1BandedTableView1;
    for (int row = 0; row < view->rowCount(); ++row) {
        if (QTableWidgetItem* item = view->item(row, kColEnable))
            item->setCheckState(enableHeaderToggle_ ? Qt::Checked : Qt::Unchecked);
    }
}

void TMainForm::btn1Click() {
    const int index = CBUSARTBaud->currentIndex();
    if (index < 0) return;
    ReportWrite(QStringLiteral("串口波特率 %1").arg(CBUSARTBaud->currentText()),
                config::WriteU32(can_, CMD_USART_BAUD,
                                 static_cast<uint32_t>(CBUSARTBaud->currentText().toInt())));
    // The reminder and the disconnect follow whatever the write returned. The new rate is then
    // preselected for connecting, since Disconnect re-enables that combo.
    Inform(QStringLiteral("请拔掉模块，然后重新插上！"));
    Disconnect();
    InputUSARTBaud->setCurrentIndex(index);
}

}  // namespace korvex::config
