/*
 * Parses a traffic log back into TrafficLine values, checking each line on the way. The pattern
 * settles the frame, then the byte count and the hex text are compared with the decoded bytes.
 * Failed checks are recorded without stopping the reading.
 */
#include "tests/common/traffic_lines.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

void PrintTo(const TrafficLine& line, std::ostream* out)
{
    *out << '{' << line.direction.toStdString() << ' ' << line.channel.toStdString() << ' ' << line.peer.toStdString()
         << ' ' << testing::PrintToString(line.bytes.toStdString()) << '}';
}

std::vector<TrafficLine> ReadTrafficLines(const QString& path, QStringList* stamps)
{
    // The bytes are checked apart: a pattern that repeats per byte gives up
    // on lines of a large batch.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d)) (RX|TX) (\S+) (\S+) (\d+)(.*)$)"));
    std::vector<TrafficLine> lines;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // The newline at the end of the file leaves an empty last piece.
        if (raw.isEmpty())
            continue;
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(raw));
        EXPECT_TRUE(match.hasMatch()) << raw.toStdString();
        if (!match.hasMatch())
            continue;
        TrafficLine line{match.captured(2), match.captured(3), match.captured(4),
                         QByteArray::fromHex(match.captured(6).toLatin1())};
        EXPECT_EQ(match.captured(5).toInt(), line.bytes.size()) << raw.toStdString();
        // fromHex skips characters that are not hex digits, so the bytes are encoded again and
        // compared: 0x41 0x0A must have read " 41 0A".
        const QByteArray hex = line.bytes.isEmpty() ? QByteArray() : ' ' + line.bytes.toHex(' ').toUpper();
        EXPECT_EQ(match.captured(6).toLatin1(), hex) << "bytes in hex form, apart by spaces";
        // Added only for lines that are kept, so stamps and lines grow together.
        if (stamps)
            *stamps << match.captured(1);
        lines.push_back(line);
    }
    return lines;
}
