#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "rx_page.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
struct TCheckFailure;

// The dialog that adds a receive chart page (on the "新建" tab) or changes or deletes one: the
// page name, its cell columns and rows, and one grid row per chart. It edits a copy of the page
// and hands the result to Apply; it accepts once the page is saved or deleted.
class TEditRxChartForm : public QDialog {
    Q_OBJECT

public:
    // Grid columns: 0 the chart's ID (empty for a new row), 1 type as loaded, 2 type, 3 Y axis
    // name, 4 X axis name, 5 Left, 6 Top, 7 Width, 8 Height; 9 and 10 unused.
    // otherCaptions: the captions of the other visible page tabs, which a new page may not take.
    TEditRxChartForm(const TRxPageDef& page, QStringList otherCaptions, QWidget* parent);

    // Shows the page (ID -1: a new page, with empty fields).
    void SetPage(const TRxPageDef& page);

    // Stores and shows the edited page; an error it raises leaves the dialog open.
    std::function<void(const TRxPageDef&)> Apply;
    // Removes a saved chart from the store and the page at once; cancelling does not bring it
    // back.
    std::function<void(int chartId)> DeleteChart;
    // Removes the page.
    std::function<void()> DeletePage;

    QLineEdit* cxTextEditName = nullptr;
    QLineEdit* cxMaskEditWidth = nullptr;
    QLineEdit* cxMaskEditHeight = nullptr;
    QPushButton* cxButtonSave = nullptr;
    QPushButton* cxButtonDelete = nullptr;
    QPushButton* cxButtonCancel = nullptr;
    QTableWidget* cxGridRxConfigTableView1 = nullptr;

    bool NewPageMode = false;

public slots:
    void cxButtonSaveClick();
    void cxButtonDeleteClick();
    void cxButtonCancelClick();
    void cxGridRxConfigTableView1DataControllerNewRecord();
    // Deletes the current row; a saved chart goes from the store and the page at once.
    void cxGridRxConfigTableView1DataControllerBeforeDelete();

private:
    void ShowFailure(const TCheckFailure& failure);

    TRxPageDef page_;
    QStringList otherCaptions_;
};
