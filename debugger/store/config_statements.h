#pragma once

#include <QString>

// Statements on KXConfig, the one row of program settings. The updates have no WHERE clause:
// they set every row of the table.
namespace stmt {

QString SelectConfig();
// Kind 0 Flat, 1 Standard, 2 UltraFlat, 3 Office11.
QString UpdateLookAndFeel(int kind, bool nativeStyle, const QString& skinName, bool useSkins);
// com: the n of COMn.
QString UpdatePort(int com, int baudRate);
// kind: "Korvex", "slcan" or "auto"; bitRate: the CAN bit rate an slcan adapter opens at.
QString UpdateAdapter(const QString& kind, int bitRate);
// The basic transmit page's "发送间隔" in milliseconds, as typed.
QString UpdateSendInterval(const QString& interval);

}  // namespace stmt
