#pragma once
// Reading back a traffic log written by the program.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// One line of the log without its time stamp. The byte count the line gives
// is checked against the bytes when the line is read.
struct TrafficLine {
    QString direction; // RX or TX
    QString channel;
    QString peer;
    QByteArray bytes; // from the hex form

    friend bool operator==(const TrafficLine&, const TrafficLine&) = default;
};

// Every field, the bytes as escaped text, in a failed expectation's message.
void PrintTo(const TrafficLine& line, std::ostream* out);

// Every line of the file, each checked for the log's form (a line that does
// not have it fails the test calling this). `stamps`, when given, gets each
// line's time stamp, in the same order.
std::vector<TrafficLine> ReadTrafficLines(const QString& path, QStringList* stamps = nullptr);
