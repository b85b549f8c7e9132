// Time stamps in the receive boxes: each batch on a line of its own after
// "[hh:mm:ss.zzz] ", in text and hex form, and a character split between two
// batches finished before the next stamp.
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>

#include "app/received_display.h"

namespace {

struct StampedBox {
    QPlainTextEdit box;
    StampedBox()
    {
        box.resize(285, 245);
        box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box.show();
        StampReceived(&box, true);
    }
    // The box's lines with each stamp's time replaced by "T", and whether
    // every stamp's time was between `from` and now.
    QStringList Lines(QTime from) const
    {
        static const QRegularExpression stamp(QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)\\] "));
        QStringList lines = box.toPlainText().split(u'\n');
        const QTime to = QTime::currentTime();
        for (QString& line : lines) {
            const QRegularExpressionMatch m = stamp.match(line);
            if (!m.hasMatch())
                continue;
            const QTime at = QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss.zzz"));
            EXPECT_TRUE(at >= from && at <= to) << m.captured(1).toStdString();
            line.replace(0, m.capturedLength(), QStringLiteral("[T] "));
        }
        return lines;
    }
};

TEST(AppReceiveStamps, EachBatchStartsALineWithItsStampInBothForms)
{
    const struct {
        const char* name;
        bool hex;
        QList<QByteArray> batches;
        QString peer;
        QStringList lines;
    } cases[] = {
        {"text", false, {"ab", "cd"}, {}, {"[T] ab", "[T] cd"}},
        {"text with its own line breaks", false, {"a\r\nb\r\n", "c"}, {}, {"[T] a", "b", "[T] c"}},
        {"CR ending one batch, LF starting the next", false, {"a\r", "\nb"}, {}, {"[T] a", "[T] b"}},
        {"hex", true, {"AB", QByteArray("\x00\xFF", 2)}, {}, {"[T] 41 42 ", "[T] 00 FF "}},
        {"a peer follows the stamp", false, {"x"}, "127.0.0.1:5000", {"[T] 127.0.0.1:5000 x"}},
        {"a batch of zero bytes only is no batch", false, {"a", QByteArray("\0", 1), "b"}, {}, {"[T] a", "[T] b"}},
        // The lead byte waits in the first batch; the second finishes the
        // character on the first line, then starts its own.
        {"a character split between batches", false, {"A\xB3", "\xB5" "B"}, {}, {QStringLiteral("[T] A车"), "[T] B"}},
    };
    for (const auto& c : cases) {
        StampedBox b;
        const QTime from = QTime::currentTime();
        for (const QByteArray& batch : c.batches)
            AppendReceived(&b.box, batch, c.hex, c.peer);
        EXPECT_EQ(b.Lines(from), c.lines) << c.name;
    }
}

TEST(AppReceiveStamps, ACharacterLeftOpenByTextEndsBeforeTheStampOfAHexBatch)
{
    StampedBox b;
    const QTime from = QTime::currentTime();
    AppendReceived(&b.box, "A\xB3", false);
    AppendReceived(&b.box, "B", true);
    EXPECT_EQ(b.Lines(from), (QStringList{QStringLiteral("[T] A\uFFFD"), "[T] 42 "}));
}

TEST(AppReceiveStamps, OffTheBatchesRunOnAsBefore)
{
    StampedBox b;
    AppendReceived(&b.box, "a", false);
    StampReceived(&b.box, false);
    AppendReceived(&b.box, "b", false);
    AppendReceived(&b.box, "c", false);
    EXPECT_EQ(b.Lines(QTime(0, 0)), (QStringList{"[T] abc"}));
}

} // namespace
