#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "data_types.h"

// Receive chart pages as the store keeps them (KXRxPage, KXRxChart, KXRxSeries). The editors edit
// copies; the chart area stores what they return and renders it as tabs, charts and series.

// How many of the newest arrows an X-Y series draws unless its row says otherwise: a trail of
// 20 s at a 10 ms frame period, drawn in well under a millisecond.
inline constexpr int kDefaultArrowsShown = 2000;

// One series: the Y side of a Y-T series (which keeps X placeholders), both sides of an X-Y one.
// IDs are texts of eight hexadecimal digits, formats "标准帧" or "扩展帧", positions absent when
// their stored text was empty.
struct TRxSeriesDef {
    int ID = -1;  // -1: not stored yet
    QString SeriesName;
    QString XID;
    std::optional<QList<int>> XItem;
    QString XDataType;
    QString XFormat;
    QString YID;
    std::optional<QList<int>> YItem;
    QString YDataType;
    QString YFormat;
    QString K;
    QString B;
    QString Color;  // as ColorToText writes it
    int ArrowsShown = kDefaultArrowsShown;
    // A signal of the loaded signal databases instead of YItem and YDataType: its name in the
    // message YID and YFormat name, and the database it was chosen from (for the user's
    // information; the signal is looked up in whatever databases are loaded). Empty: none.
    QString YSignal;
    QString YSignalFile;

    bool IsSignalSeries() const { return !YSignal.isEmpty(); }
    bool operator==(const TRxSeriesDef&) const = default;
};

// One chart: its kind, axis titles and place on the page in cells, and its series.
struct TRxChartDef {
    int ID = -1;  // -1: not stored yet
    bool IsXY = false;
    QString LeftAxisName;
    QString BottomAxisName;
    int Left = 0;
    int Top = 0;
    int Width = 1;
    int Height = 1;
    // Points kept per series, the newest; 0 keeps all.
    qsizetype PointLimit = 0;
    // A Y-T chart plots against the reception time, in seconds since its first point, instead
    // of the sample number.
    bool TimeAxis = false;
    std::vector<TRxSeriesDef> Series;
};

// One page: its name, its grid of ChartWidthDivNum × ChartHeightDivNum cells and its charts.
struct TRxPageDef {
    int ID = -1;  // -1: not stored yet
    QString Name;
    int ChartWidthDivNum = 1;
    int ChartHeightDivNum = 1;
    std::vector<TRxChartDef> Charts;
};

// A position list as the store keeps it: empty text for none.
inline QString PositionsText(const std::optional<QList<int>>& positions) {
    return positions ? ListToStr(*positions) : QString();
}
inline std::optional<QList<int>> PositionsFromText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return StrToList(text);
}
