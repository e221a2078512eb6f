#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class TRxChartPages;
class TRxPageSheet;
struct TCheckFailure;

// The dialog that adds a receive chart page (on the "新建" tab) or changes or deletes one: the
// page name, its cell columns and rows, and one grid row per chart. Released when it closes.
class TEditRxChartForm : public QDialog {
    Q_OBJECT

public:
    // Grid columns: 0 ID, 1 type as loaded, 2 type, 3 Y axis name, 4 X axis name, 5 Left, 6 Top,
    // 7 Width, 8 Height, 9 the chart's record, 10 row state.
    enum TRowState { Unchanged = 0, New = 1, Changed = 2 };

    TEditRxChartForm(TRxChartPages& pages, QWidget* parent);

    void SetPage(TRxPageSheet* sheet);

    QLineEdit* cxTextEditName = nullptr;
    QLineEdit* cxMaskEditWidth = nullptr;
    QLineEdit* cxMaskEditHeight = nullptr;
    QPushButton* cxButtonSave = nullptr;
    QPushButton* cxButtonDelete = nullptr;
    QPushButton* cxButtonCancel = nullptr;
    QTableWidget* cxGridRxConfigTableView1 = nullptr;

    TRxPageSheet* EditSheet = nullptr;
    bool NewPageMode = false;

public slots:
    void cxButtonSaveClick();
    void cxButtonDeleteClick();
    void cxButtonCancelClick();
    void cxGridRxConfigTableView1DataControllerNewRecord();
    // Deletes the current row; a saved chart goes from the store and the page at once.
    void cxGridRxConfigTableView1DataControllerBeforeDelete();

    void done(int result) override;
    // Closed and about to be released.
    bool IsClosed() const { return formClosed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void ShowFailure(const TCheckFailure& failure);
    void PlaceChart(int row, int rowCount, QSize cell);
    int RowState(int row) const;
    void SetRowState(int row, int state);

    TRxChartPages& pages_;
    bool loading_ = false;
    bool formClosed_ = false;
};
