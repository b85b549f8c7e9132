#pragma once
// Reading back a traffic log written by the program.
#include <QByteArray>
#include <QString>

#include <vector>

struct TrafficLine {
    QString stamp;
    QString direction; // RX or TX
    QString channel;
    QString peer;
    int count = 0;
    QByteArray bytes; // from the hex form
};

// Every line of the file, each checked for the log's form (a line that does
// not have it fails the test calling this).
std::vector<TrafficLine> ReadTrafficLines(const QString& path);
