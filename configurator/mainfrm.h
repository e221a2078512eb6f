#pragma once

#include <QMainWindow>
#include <functional>
#include <thread>

#include "adapter_session.h"
#include "rt_can.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace korvex::config {
class BitRateEdit;
class FilterCellDelegate;
class FilterFormatDelegate;

// The configurator's window: connects to the adapter and reads and writes its settings. Every
// exchange is one request with a one-second reply time-out, so handlers wait for the adapter.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    RT_CAN& Channel() { return can_; }
    // Where the configurator keeps what it remembers between runs (the serial rate that last
    // connected): the user's QSettings file of the program.
    static QString SettingsFile();

    // Column indexes of the filter grid's data; the format column is shown third.
    enum FilterColumn { kColIndex = 0, kColEnable = 1, kColId = 2, kColMask = 3, kColFormat = 4 };

public slots:
    void ButtonRefreshClick();
    void ButtonConnectClick();
    void ReadAllSettings();
    void CheckBoxARTClick();
    void CheckBoxABOMClick();
    void ButtonSetCANBaudRateClick();
    void RzButton1Click();
    // row: the row whose enable box changed.
    void cxGrid1BandedTableView1ColumnEnablePropertiesChange(int row);
    // The identifier button writes the grid's focused row, the format list's close-up the row of
    // that list.
    void cxGrid1BandedTableView1ColumnIDPropertiesButtonClick();
    void cxGrid1BandedTableView1ColumnFormatPropertiesCloseUp();
    void cxGrid1BandedTableView1ColumnEnableHeaderClick();
    void btn1Click();

protected:
    // Runs the probe on a thread of its own; throws std::system_error when no thread can be had.
    virtual std::jthread StartProbe(std::function<void()> probe);

private:
    void BuildWindow();
    QWidget* BuildCanPage();
    QWidget* BuildSerialPage();
    void SetLockState(bool on);
    void ShowTabs(bool shown);
    void Disconnect();
    // The probe runs beside a progress dialog that names the rate being tried; the dialog going
    // away (its cancel button, close box or Escape) cancels it. Returns once the probe has ended,
    // the event loop running meanwhile.
    korvex::config::ConnectOutcome ProbeWithProgress(int port);
    void WriteRow(int row);
    // Identifier and mask of a row as typed into values; on refusal, the message to show. The
    // identifier is checked whole (empty, then value) before the mask.
    QString RowValues(int row, bool enabled, uint32_t values[2]) const;
    // Says in the status line what was written and whether the adapter confirmed it; a failed
    // write also says why there and is reported in a message box.
    void ReportWrite(const QString& setting, int result);
    QString WriteFailureCause(int result) const;
    void ShowStatus(const QString& text);
    void Inform(const QString& text);
    void Fail(const QString& text);

    RT_CAN can_{kConfiguratorReadChunk};

    QGroupBox* GroupBoxPort = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBoxComPorts = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* InputUSARTBaud = nullptr;
    QPushButton* ButtonConnect = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabelCPUID = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheetCAN = nullptr;
    QWidget* TabSheetUSART = nullptr;

    QLabel* Label4 = nullptr;
    korvex::config::BitRateEdit* EditCANBaudRate = nullptr;
    QPushButton* ButtonSetCANBaudRate = nullptr;
    QLabel* Label8 = nullptr;
    QCheckBox* CheckBoxART = nullptr;
    QCheckBox* CheckBoxABOM = nullptr;
    QPushButton* RzButton1 = nullptr;
    QWidget* cxGrid1 = nullptr;
    QTableWidget* cxGrid1BandedTableView1 = nullptr;
    korvex::config::FilterFormatDelegate* cxGrid1BandedTableView1ColumnFormat = nullptr;

    QLabel* lbl1 = nullptr;
    QComboBox* CBUSARTBaud = nullptr;
    QPushButton* btn1 = nullptr;

    // Set while the program itself changes enable boxes, so only user changes are written.
    bool fillingGrid_ = false;
    // Marks the one change the enable handler makes itself when it refuses a row.
    bool revertingEnable_ = false;
    // The "使能" header toggles every row; off at start.
    bool enableHeaderToggle_ = false;
};

}  // namespace korvex::config
