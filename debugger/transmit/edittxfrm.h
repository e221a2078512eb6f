#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "tx_page.h"

class QLineEdit;
class QPushButton;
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
// It edits a copy of the page and hands the result to Apply; it accepts once the page is saved
// or deleted.
class TEditTxForm : public QDialog {
    Q_OBJECT

public:
    // takenCaptions: the captions of the transmit tabs other than the add tab (the basic page
    // and deleted pages included).
    TEditTxForm(const TTxPage& page, QStringList takenCaptions, QWidget* parent);
    ~TEditTxForm() override;

    // Shows the page (ID -1: a new page, with empty fields).
    void SetPage(const TTxPage& page);

    void cxButtonSaveClick();
    void cxButtonDeleteClick();
    void cxButtonCancelClick();

    // Stores and shows the edited page; an error it raises leaves the dialog open.
    std::function<void(const TTxPage&)> Apply;
    // Removes the page, from the store and from the screen.
    std::function<void()> Delete;

    bool IsNewPage = true;

private:
    TTxPage page_;
    QStringList takenCaptions_;
    QLineEdit* cxTextEditName;
    QLineEdit* cxTextEditID;
    TTxGrid* cxGridTxConfig1;
    QPushButton* cxButtonSave;
    QPushButton* cxButtonDelete;
    QPushButton* cxButtonCancel;
};
