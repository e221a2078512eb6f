/*
 * Builds the SQL text that reads and updates the KXConfig settings. Every value, numbers and flags
 * included, goes through Quote, so each is stored as quoted text.
 */
#include "config_statements.h"

#include "sql_quote.h"

namespace stmt {

namespace {
// Flags are stored as the text 1 or 0.
QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
}  // namespace

QString SelectConfig() { return QStringLiteral("SELECT * FROM KXConfig"); }

QString UpdateLookAndFeel(int kind, bool nativeStyle, const QString& skinName, bool useSkins) {
    return QStringLiteral("UPDATE KXConfig SET KIND=") + Quote(QString::number(kind)) +
           QStringLiteral(", NativeStyle=") + Quote(Flag(nativeStyle)) +
           QStringLiteral(", SkinName=") + Quote(skinName) + QStringLiteral(", UseSkins=") +
           Quote(Flag(useSkins));
}

QString UpdatePort(int com, int baudRate) {
    // Example: UpdatePort(3, 9600) gives "UPDATE KXConfig SET COM=", then Quote("3"), then ",
    // BaudRate=", then Quote("9600").
    return QStringLiteral("UPDATE KXConfig SET COM=") + Quote(QString::number(com)) +
           QStringLiteral(", BaudRate=") + Quote(QString::number(baudRate));
}

QString UpdateAdapter(const QString& kind, int bitRate) {
    return QStringLiteral("UPDATE KXConfig SET AdapterKind=") + Quote(kind) +
           QStringLiteral(", CanBitRate=") + Quote(QString::number(bitRate));
}

QString UpdateSendInterval(const QString& interval) {
    return QStringLiteral("UPDATE KXConfig SET SendInterval=") + Quote(interval);
}

}  // namespace stmt
