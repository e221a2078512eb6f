#include "status_bar.h"

#include "can_link.h"
#include "status_lamp.h"
#include "status_panel.h"

TStatusBar::TStatusBar(korvex::CanLink& link, QWidget* parent) : QStatusBar(parent), link_(link) {
    setObjectName("dxStatusBar1");
    setFixedHeight(20);
    setSizeGripEnabled(false);
    StatusPanel0 = new TStatusPanel(170, LongestPortStateTexts, this);
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel1 = new TStatusPanel(350, LongestCountersTexts, this);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusLamp = new TStatusLamp(this);
    StatusLamp->setObjectName("StatusLamp");
    StatusPanel3 = new TStatusPanel(this);
    StatusPanel3->setObjectName("StatusPanel3");
    addWidget(StatusPanel0);
    addWidget(StatusPanel1);
    addWidget(StatusLamp);
    addWidget(StatusPanel3, 1);
    StatusNotice = new TStatusPanel(this);
    StatusNotice->setObjectName("StatusNotice");
    StatusNotice->hide();
    // Most of the room beside the lamp while there is a notice; the lamp's word is short.
    addWidget(StatusNotice, 4);
}

void TStatusBar::ShowNotice(const QString& text) {
    StatusNotice->setText(text);
    StatusNotice->setToolTip(text);
    StatusNotice->setVisible(!text.isEmpty());
}

void TStatusBar::ShowPortState(const QString& text) { StatusPanel0->setText(text); }

void TStatusBar::ShowOpened(int port, int baudRate, int bitRate) {
    const QString text = link_.Kind() == korvex::AdapterKind::kSlcan
                             ? SlcanOpenedText(port, bitRate)
                             : PortOpenedText(port, baudRate);
    ShowPortState(text);
    opened_ = text.section(QLatin1Char(','), 1, -1).trimmed();
}

QString TStatusBar::PortLine() const {
    if (!link_.IsOpen()) return QStringLiteral("串口：未打开");
    QString line = QStringLiteral("串口：") + opened_;
    const std::string identity = link_.Identity();
    if (!identity.empty()) line += QStringLiteral(", ") + QString::fromStdString(identity);
    return line;
}

void TStatusBar::Refresh(int pendingRemoteCount, const QString& sendFailure, const QString& cause) {
    TStatusPanels panels = traffic_.Refresh(ReadTrafficCounters(link_), pendingRemoteCount);
    if (link_.IsOpen() && ++ticks_ % 10 == 0) link_.PollState();
    ApplyAdapterState(link_.State(), refusedSends_, panels);
    if (link_.IsOpen() && link_.PortLost()) {
        // The adapter was pulled out: say so until the user closes the port.
        StatusPanel0->setText(PortLostText(link_.Port()));
        panels.Lamp = TLampState::Red;
        panels.StateText = PortLostAdvice();
    }
    // A failed send says which pages it stopped, whether or not the reader has noticed yet.
    if (!sendFailure.isEmpty()) {
        panels.Lamp = TLampState::Red;
        panels.StateText = sendFailure;
    }
    StatusPanel1->setText(panels.CountersText);
    StatusLamp->SetState(panels.Lamp);
    StatusPanel3->setText(panels.StateText);
    // The cause of a failed send and its remedy are longer than the panel: the tip holds them.
    StatusPanel3->setToolTip(cause.isEmpty() ? QString() : panels.StateText + '\n' + cause);
    repaint();
}
