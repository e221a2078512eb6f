#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TRxChart;
class TRxChartPages;
struct TCheckFailure;
struct TSeriesInfo;

// "修改曲线属性": the series of one chart, one grid row each. The receive timer stands still
// while it is open; it runs again when the dialog closes, however it closes.
class TEditChartSeriesForm : public QDialog {
    Q_OBJECT

public:
    // Grid columns: 0 Name, 1 XID, 2 XItems, 3 XDataType, 4 XFormat, 5 YID, 6 YItems,
    // 7 YDataType, 8 YFormat, 9 K, 10 B, 11 SeriesColor, 12 the series' record, 13 row state,
    // 14 arrows shown (X-Y charts).
    enum TRowState { Unchanged = 0, New = 1, Changed = 2 };

    TEditChartSeriesForm(TRxChartPages& pages, QWidget* parent);

    void SetChart(TRxChart* chart);

    QLineEdit* cxTextEditBottomAxis = nullptr;
    QLineEdit* cxTextEditLeftAxis = nullptr;
    // Points each series of the chart keeps, the newest; 0 ("全部") keeps all.
    QSpinBox* cxSpinEditPointLimit = nullptr;
    QTableWidget* cxGrid1TableView1 = nullptr;
    QPushButton* cxButtonOK = nullptr;
    QPushButton* cxButtonCancle = nullptr;

public slots:
    void cxButtonOKClick();
    void cxButtonCancleClick();
    void cxGrid1TableView1DataControllerNewRecord();
    // Deletes the current row; a saved series goes from the store and the chart at once.
    void cxGrid1TableView1DataControllerBeforeDelete();

    void done(int result) override;
    // Closed and about to be released.
    bool IsClosed() const { return formClosed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void ShowFailure(const TCheckFailure& failure);
    int RowState(int row) const;
    void SetRowState(int row, int state);
    void SetColorCell(int row, const QColor& color);
    QList<QColor> RowColors() const;
    int SeriesIndex(const TSeriesInfo* info) const;

    TRxChartPages& pages_;
    TRxChart* chart_ = nullptr;
    bool loading_ = false;
    bool formClosed_ = false;
};
