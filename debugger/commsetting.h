#pragma once

#include <QDialog>
#include <memory>

#include "can_link.h"
#include "store_query.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace korvex {
class CanLink;
}
class TStore;

// The serial settings dialog: the port, baud rate, kind of adapter and (for slcan) CAN bit rate
// the port commands open with, kept in the store's KXConfig row.
class TCommSettingDlg : public QDialog {
    Q_OBJECT

public:
    TCommSettingDlg(const TStore& store, const korvex::CanLink& link, QWidget* parent);

    // The values the open command uses; 0 when none is known.
    int PortNumber = 0;
    int BaudRate = 0;
    korvex::AdapterKind AdapterKind = korvex::AdapterKind::kKorvex;
    int CanBitRate = 0;

    // Lists the system's ports, then loads the stored values as FormShow does.
    void RefreshPortList();
    // Loads the values from the store and shows them; no rate stored (or 0) reads as the
    // adapter's factory rate, 115200, no kind as the Korvex adapter, no CAN bit rate as 500000.
    void FormShow();

public slots:
    void Button1Click();
    void Button2Click();
    void ButtonRefreshClick();
    void ComboBoxAdapterKindChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const korvex::CanLink& link_;
    int suggested_ = -1;  // the entry offered while no port is stored
    std::unique_ptr<TStoreQuery> ADOQuery;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* LabelAdapterKind = nullptr;
    QComboBox* ComboBoxAdapterKind = nullptr;
    QLabel* LabelCanBitRate = nullptr;
    QComboBox* ComboBoxCanBitRate = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
