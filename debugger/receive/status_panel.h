#pragma once

#include <QLabel>
#include <QStringList>
#include <functional>

class QFontMetrics;

// Status panel 0: "串口已关闭", "串口打开成功,COM%d, %d" and, while the adapter is pulled out,
// "串口已断开,COM%d".
QString PortClosedText();
QString PortOpenedText(int port, int baudRate);
// "串口打开成功,COM5, slcan 500k": an slcan adapter is named by its kind and the bus's rate.
QString SlcanOpenedText(int port, int bitRate);
QString PortLostText(int port);
// What panel 3 says meanwhile.
QString PortLostAdvice();
// The longest of them in that font: port numbers of three digits, baud rates of seven, bit rates
// of four digits before their unit.
QStringList LongestPortStateTexts(const QFontMetrics& metrics);

// The digit drawn widest in that font, to build the longest text a number can give.
QChar WidestDigit(const QFontMetrics& metrics);

// A text panel of the status bar, in one of two kinds. A sized panel is as wide as the longest
// text it can show, drawn in its font and style of the moment, and never narrower than the width
// of its design, so a change of look never cuts its text. A filling panel takes the room the
// others leave, never widens the window, and ends a text that does not fit with "…" (its tool
// tip shows it whole).
class TStatusPanel : public QLabel {
    Q_OBJECT

public:
    using TLongestTexts = std::function<QStringList(const QFontMetrics&)>;

    TStatusPanel(int designWidth, TLongestTexts longestTexts, QWidget* parent = nullptr);
    explicit TStatusPanel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The width the text needs beside it: frame, margins, indent.
    int Overhead() const;
    bool Cut() const;

    int designWidth_ = 0;
    TLongestTexts longestTexts_;
};
