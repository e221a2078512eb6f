#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class TStore;
class TStoreQuery;
class TTransmitArea;
class TTxGrid;

// What the editor checks before a page is saved.
struct TTxPageInput {
    QString Name;
    bool IsNewPage = false;
    // Captions of the transmit tabs other than the add tab (the basic page and deleted pages
    // included).
    QStringList TakenCaptions;
    // Name, type and position text of each data group, in table order.
    std::vector<std::array<QString, 3>> Groups;
};

struct TTxPageProblem {
    QString Message;  // empty: the input may be saved
    bool FocusName = false;
    int Row = -1;  // data-group cell to focus, when not the name
    int Column = -1;
};

// The first problem of the input, in the order the user is told about them.
TTxPageProblem CheckTxPageInput(const TTxPageInput& input);

// The transmit page editor: creates a structured page, changes its data groups, or deletes it.
class TEditTxForm : public QDialog {
    Q_OBJECT

public:
    TEditTxForm(TTransmitArea& area, TStore& store, QWidget* parent);
    ~TEditTxForm() override;

    // Prepares the dialog for the page of grid (the add tab's grid: a new page).
    void SetTable(TTxGrid* grid);
    void done(int result) override;

    void cxButtonSaveClick();
    void cxButtonDeleteClick();
    void cxButtonCancelClick();

    bool IsNewPage = true;
    TTxGrid* EditedTable = nullptr;

private:
    void FormClose();

    TTransmitArea& area_;
    TStore& store_;
    std::unique_ptr<TStoreQuery> ADOQuery;
    QLineEdit* cxTextEditName;
    QLineEdit* cxTextEditID;
    TTxGrid* cxGridTxConfig1;
    QPushButton* cxButtonSave;
    QPushButton* cxButtonDelete;
    QPushButton* cxButtonCancel;
};
