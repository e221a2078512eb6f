#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The checks the page editor and the series editor make before saving, on the texts of their
// fields and grid cells, with the messages they show.

struct TCheckFailure {
    QString Message;
    enum TFocus { None, Name, Width, Height, BottomAxis, LeftAxis, Cell } Focus = None;
    int Row = -1;
    int Column = -1;
};

// A component name built from a page name ("Rx" + name) must be an identifier: letters of any
// script, digits and underscores.
bool IsIdentifierText(const QString& name);

// Page editor grid: columns 2 .. 8 are the visible ones, and 11: what a Y-T chart's bottom axis
// shows, the sample number (kSampleAxisText) or the reception time (kTimeAxisText).
inline constexpr int kRxChartColumns = 12;
inline constexpr int kBottomAxisKindColumn = 11;
inline const QString kSampleAxisText = QStringLiteral("采样序号");
inline const QString kTimeAxisText = QStringLiteral("接收时间(秒)");
extern const QStringList kRxChartCaptions;

struct TPageFormValues {
    QString Name;
    QString Width;
    QString Height;
    bool NewPageMode = false;
    QStringList OtherCaptions;      // of the other visible page tabs
    std::vector<QStringList> Rows;  // each kRxChartColumns cells
};
std::optional<TCheckFailure> CheckPageForm(const TPageFormValues& form);

// Series editor grid: columns 0 .. 11 visible (1 .. 4 only on X-Y charts), 12 and 13 hidden,
// 14 (arrows shown) only on X-Y charts, 15 the signal of the signal databases the series plots
// (empty: the Y positions and type), 16 hidden: the database it was chosen from. A row with a
// signal needs no Y positions and type.
inline constexpr int kSeriesColumns = 17;
inline constexpr int kSignalColumn = 15;
inline constexpr int kSignalFileColumn = 16;
extern const QStringList kSeriesCaptions;

struct TSeriesFormValues {
    QString BottomAxis;
    QString LeftAxis;
    bool IsXY = false;
    std::vector<QStringList> Rows;  // each kSeriesColumns cells
};
std::optional<TCheckFailure> CheckSeriesForm(const TSeriesFormValues& form);

// The message for a positions text whose length does not fit the type; nullopt when it fits.
std::optional<QString> CheckPositionsFitType(const QString& type, const QString& positions);

// An identifier left-padded with "0" to 8 digits.
QString PadId(const QString& id);
