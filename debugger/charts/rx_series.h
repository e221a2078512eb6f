#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "data_types.h"

struct TDataType;

// What a chart series takes from received frames, and the pairing state of an X-Y series. Plain
// data and functions: the chart widgets hold one record per series and call these per frame.

// A chart failure while a frame is fed (a scale factor that is no number, a missing position
// list). The drain loop reports it; the frame still reaches the other series.
class TChartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The identifier and format a received frame is matched by: ID masked to 29 bits for an extended
// frame (Fmt 1), to 11 bits for a standard one.
struct TFrameKey {
    uint32_t Id = 0;
    int Fmt = 0;
};
TFrameKey FrameKeyOf(uint32_t id, uint8_t fmt);

// One side (X or Y) of a series' definition made ready for matching: a stored identifier matches
// when, lower-cased, it reads exactly like the frame's "%08x" text, and the stored format is the
// frame's format text.
struct TSideMatch {
    int64_t Id = -1;  // -1: matches no frame
    int Fmt = -1;
    bool Matches(TFrameKey key) const { return Id == key.Id && Fmt == key.Fmt; }
};
TSideMatch CompileSide(const QString& id, const QString& format);

// A Y-T series' definition; also the Y side of an X-Y series.
struct TSeriesInfo {
    virtual ~TSeriesInfo() = default;

    int ID = 0;
    QString YID;
    QString SeriesName;
    QString YDataType;
    QString YFormat;
    std::optional<QList<int>> YItem;
    QString K;
    QString B;

    // Reads the text fields again into the matching and scaling state below. Call after any
    // change of them.
    virtual void Prepare();

    TSideMatch YMatch;
    const TDataType* YType = nullptr;  // nullptr: the name is not a data type
    std::optional<double> KValue;
    std::optional<double> BValue;
};

// How many of the newest arrows an X-Y series draws unless its row says otherwise: a trail of
// 20 s at a 10 ms frame period, drawn in well under a millisecond.
inline constexpr int kDefaultArrowsShown = 2000;

// One (X, Y) pair of an X-Y series.
struct TXYPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TXYPoint&) const = default;
};

// An X-Y series: the Y side in the base, the X side and the pairing state here. X is plotted as
// read; K and B scale Y.
struct TArrowSeriesInfo : TSeriesInfo {
    QString XID;
    QString XDataType;
    QString XFormat;
    std::optional<QList<int>> XItem;

    bool XReady = false;
    bool YReady = false;
    double X = 0;
    double Y = 0;
    double PrevX = 0;
    double PrevY = 0;

    // How many of the newest arrows the chart draws.
    int ArrowsShown = kDefaultArrowsShown;

    void Prepare() override;
    // Back to the state after building: nothing has arrived yet.
    void ResetPairing();
    // Records the latest X or Y; returns the pair once both have arrived. The series draws an
    // arrow from each pair to the next, so the first pair only marks where the first arrow starts.
    std::optional<TXYPoint> OfferX(double x);
    std::optional<TXYPoint> OfferY(double y);

    TSideMatch XMatch;
    const TDataType* XType = nullptr;

private:
    std::optional<TXYPoint> Pair();
};

// The value of one side of a series in the frame's data bytes, in full precision. A type name
// outside the table gives 0; a missing position list raises TChartError.
double GetSeriesRawValue(const TSeriesInfo& info, const uint8_t (&data)[8], bool xSide);

// K * raw + B. Raises TChartError when K or B is no number.
double ScaleValue(const TSeriesInfo& info, double raw);

// "Name(K=k, B=b)".
QString SeriesTitle(const TSeriesInfo& info);
