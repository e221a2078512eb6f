#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "data_types.h"
#include "rx_page.h"
#include "signal_series.h"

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

// A series' definition made ready for the frames: a Y-T series, or the Y side of an X-Y one.
struct TSeriesInfo : TRxSeriesDef {
    virtual ~TSeriesInfo() = default;

    // Reads the definition again into the matching and scaling state below. Call after any
    // change of it.
    virtual void Prepare();

    // Looks the series' signal up in the databases again (after Prepare, and whenever the
    // databases change); nullptr: none are loaded.
    void ResolveSignal(const TSignalDatabases* databases);
    // A series of a signal that no loaded database holds: it plots nothing.
    bool SignalMissing() const { return IsSignalSeries() && !YSignalRef; }

    TSideMatch YMatch;
    const TDataType* YType = nullptr;  // nullptr: the name is not a data type
    TSignalRef YSignalRef;
    std::optional<double> KValue;
    std::optional<double> BValue;
};

// One (X, Y) pair of an X-Y series.
struct TXYPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TXYPoint&) const = default;
};

// An X-Y series: the X side's matching and the pairing state. X is plotted as read; K and B
// scale Y.
struct TArrowSeriesInfo : TSeriesInfo {
    bool XReady = false;
    bool YReady = false;
    double X = 0;
    double Y = 0;
    double PrevX = 0;
    double PrevY = 0;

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

// The value a Y-T series (or an X-Y one's Y side) plots for a frame of len data bytes: its
// signal's physical value, or the value at its byte positions, scaled by K and B. nullopt when
// the frame holds no value for it: a signal the frame is too short for or whose multiplexor
// does not select it, or a signal no loaded database holds. Raises TChartError as
// GetSeriesRawValue and ScaleValue do.
std::optional<double> SeriesYValue(const TSeriesInfo& info, const uint8_t (&data)[8], uint8_t len);

// "Name(K=k, B=b)"; a signal series: "Name(signal, unit)" and its K and B where they scale.
QString SeriesTitle(const TSeriesInfo& info);
