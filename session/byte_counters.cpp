/*
 * Keeps running byte totals in one [side][direction] table: Add raises a cell, Count and Text
 * read, Reset zeroes. The Index overloads fix the cell order, with serial and received at 0.
 */
#include "session/byte_counters.h"

#include "session/traffic_log.h"

namespace {

int Index(TrafficDirection direction) { return direction == TrafficDirection::Received ? 0 : 1; }

int Index(Side side) { return side == Side::Serial ? 0 : 1; }

QString Format(const QString& serialRx, const QString& serialTx, const QString& networkRx, const QString& networkTx)
{
    return QStringLiteral("串口 RX %1 TX %2  网络 RX %3 TX %4").arg(serialRx, serialTx, networkRx, networkTx);
}

} // namespace

void ByteCounters::Add(QStringView channel, TrafficDirection direction, std::uint64_t bytes)
{
    // Whatever is not the serial channel counts as network, an unknown name included.
    const Side side = channel == TrafficChannel::kSerial ? Side::Serial : Side::Network;
    counts_[Index(side)][Index(direction)] += bytes;
}

std::uint64_t ByteCounters::Count(Side side, TrafficDirection direction) const
{
    return counts_[Index(side)][Index(direction)];
}

void ByteCounters::Reset()
{
    for (auto& side : counts_)
        for (auto& count : side)
            count = 0;
}

QString ByteCounters::Text() const
{
    // These subscripts must agree with Index: [1][0] is network received.
    return Format(QString::number(counts_[0][0]), QString::number(counts_[0][1]), QString::number(counts_[1][0]),
                  QString::number(counts_[1][1]));
}

QString ByteCounters::TextWithDigits(int digits)
{
    // With 3 digits each count reads "999", laid out by the same Format as the real text.
    const QString nines(digits, u'9');
    return Format(nines, nines, nines, nines);
}
