#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "rx_page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
struct TCheckFailure;
class TSignalDatabases;
class TSignalPickerForm;

// "修改曲线属性": the series of one chart, one grid row each. It edits a copy of the chart and
// hands the result to Apply; it accepts once the series are saved. Whoever opens it pauses the
// receive path until it closes.
class TEditChartSeriesForm : public QDialog {
    Q_OBJECT

public:
    // Grid columns: 0 Name, 1 XID, 2 XItems, 3 XDataType, 4 XFormat, 5 YID, 6 YItems,
    // 7 YDataType, 8 YFormat, 9 K, 10 B, 11 SeriesColor, 12 the series' ID (empty for a new
    // row), 13 unused, 14 arrows shown (X-Y charts), 15 the signal the series plots instead of
    // Y positions and type, 16 hidden: its database. databases: the loaded signal databases to
    // choose signals from; nullptr or empty: none to choose.
    TEditChartSeriesForm(const TRxChartDef& chart, QWidget* parent,
                         const TSignalDatabases* databases = nullptr);

    void SetChart(const TRxChartDef& chart);

    // The axis titles of "确定", shown on the chart at once, also when a check then fails; the
    // page editor stores them.
    std::function<void(const QString& left, const QString& bottom)> SetAxisTitles;
    // Removes a saved series from the store and the chart at once; cancelling does not bring it
    // back.
    std::function<void(int seriesId)> DeleteSeries;
    // Stores and shows the edited chart's series; an error it raises leaves the dialog open.
    std::function<void(const TRxChartDef&)> Apply;

    QLineEdit* cxTextEditBottomAxis = nullptr;
    QLineEdit* cxTextEditLeftAxis = nullptr;
    // Points each series of the chart keeps, the newest; 0 ("全部") keeps all.
    QSpinBox* cxSpinEditPointLimit = nullptr;
    QTableWidget* cxGrid1TableView1 = nullptr;
    QPushButton* cxButtonOK = nullptr;
    QPushButton* cxButtonCancle = nullptr;
    // Opens the signal picker for the current row (a new row when there is none).
    QPushButton* cxButtonSignal = nullptr;
    // Names the series whose signal no loaded database holds; hidden when there are none.
    QLabel* cxLabelMissingSignals = nullptr;
    // The signal picker that is open, nullptr for none.
    TSignalPickerForm* SignalPicker() const;

public slots:
    void cxButtonOKClick();
    void cxButtonCancleClick();
    void cxGrid1TableView1DataControllerNewRecord();
    // Deletes the current row; a saved series goes from the store and the chart at once.
    void cxGrid1TableView1DataControllerBeforeDelete();
    void cxButtonSignalClick();

private:
    void ShowFailure(const TCheckFailure& failure);
    void SetColorCell(int row, const QColor& color);
    QList<QColor> RowColors() const;
    // Takes the picker's choice into the row. The row is named after the signal unless its name
    // is one the user typed (empty, or the previous signal's name, is not).
    void TakeSignal(int row, const TSignalPickerForm& picker);
    // Marks the signal cells whose signal the databases lack and says which series they are.
    void ShowMissingSignals();

    TRxChartDef chart_;
    const TSignalDatabases* databases_;
    // Cleared by Qt when the picker goes, also while this form is being destroyed, when a slot
    // of the form could no longer run.
    QPointer<TSignalPickerForm> picker_;
};
