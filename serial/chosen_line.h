#pragma once
// The serial line as an operator names it (the window's choices, a command
// line's "7E2,flow=rtscts"), put on the port's settings.
#include <QString>

class TComm;

struct ChosenLine {
    int dataBits = 8;                        // 5 to 8
    QString parity = QStringLiteral("none"); // none, odd, even, mark, space
    QString stopBits = QStringLiteral("1");  // 1, 1.5, 2
    QString flow = QStringLiteral("none");   // none, rtscts, xonxoff
    bool dtr = true;
    bool rts = true; // RTS follows the flow control with rtscts
};

// Takes effect at once on an open port, else when it opens.
void ApplyChosenLine(TComm& port, const ChosenLine& line);
