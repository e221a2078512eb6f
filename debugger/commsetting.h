#pragma once

#include <QDialog>
#include <memory>

#include "store_query.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RT_COM;
class TStore;

// The serial settings dialog: the port and baud rate the port commands open with, kept in the
// store's KXConfig row.
class TCommSettingDlg : public QDialog {
    Q_OBJECT

public:
    TCommSettingDlg(const TStore& store, const RT_COM& link, QWidget* parent);

    // The values the open command uses; 0 when none is known.
    int PortNumber = 0;
    int BaudRate = 0;

    // Lists the system's ports, then loads the stored values as FormShow does.
    void RefreshPortList();
    // Loads PortNumber and BaudRate from the store and shows them; no rate stored (or 0) reads
    // as the adapter's factory rate, 115200.
    void FormShow();

public slots:
    void Button1Click();
    void Button2Click();
    void ButtonRefreshClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const RT_COM& link_;
    int suggested_ = -1;  // the entry offered while no port is stored
    std::unique_ptr<TStoreQuery> ADOQuery;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
