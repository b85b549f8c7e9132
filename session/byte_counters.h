#pragma once
// The bytes received and sent on each side of the window, the serial port and
// the network (TCP client, the server's clients, UDP, the broadcast), since the
// start or the last reset.
#include <QString>
#include <QStringView>

#include <cstdint>

#include "session/side.h"

enum class TrafficDirection;


class ByteCounters {
public:
    // Counts a batch on the side its traffic-log channel belongs to.
    void Add(QStringView channel, TrafficDirection direction, std::uint64_t bytes);
    std::uint64_t Count(Side side, TrafficDirection direction) const;
    void Reset();
    // "串口 RX 12 TX 3  网络 RX 0 TX 40"
    QString Text() const;
    // The text with every count at `digits` digits, to size a panel for it.
    static QString TextWithDigits(int digits);

private:
    std::uint64_t counts_[2][2] = {}; // [side][direction]
};
