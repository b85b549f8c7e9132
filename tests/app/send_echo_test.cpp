// Sends shown in a receive box (显示发送): on a line of their own after "→ ",
// in dark blue, in the form the box shows received data; received data goes
// on after them in the box's own colour, with nothing of its stream lost or
// left half done.
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <vector>

#include "app/received_display.h"

namespace {

const QColor kSent(Qt::darkBlue);

// One line of the box: its text with each stamp's time as "T", and how it is
// drawn: "sent", "received", "mixed", or "" for an empty line.
struct Line {
    QString text;
    QString drawn;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* os) { *os << '"' << line.text.toStdString() << "\" " << line.drawn.toStdString(); }

std::vector<Line> Lines(const QPlainTextEdit& box)
{
    static const QRegularExpression stamp(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]"));
    std::vector<Line> lines(1);
    std::vector<QString> marks(1); // S or R per character
    const auto newLine = [&] {
        lines.emplace_back();
        marks.emplace_back();
    };
    for (QTextBlock block = box.document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != box.document()->firstBlock())
            newLine();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const bool sent = format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == kSent;
            EXPECT_TRUE(sent || !format.hasProperty(QTextFormat::ForegroundBrush)) << "no other colour";
            for (const QChar c : it.fragment().text()) {
                if (c == QChar::LineSeparator) {
                    newLine();
                    continue;
                }
                lines.back().text += c;
                marks.back() += sent ? u'S' : u'R';
            }
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].text.replace(stamp, QStringLiteral("[T]"));
        const QString& m = marks[i];
        lines[i].drawn = m.isEmpty()           ? QString()
                         : !m.contains(u'R')   ? QStringLiteral("sent")
                         : !m.contains(u'S')   ? QStringLiteral("received")
                                               : QStringLiteral("mixed");
    }
    return lines;
}

struct Batch {
    bool sent;
    QByteArray bytes;
    QString peer;
};

const QString S = QStringLiteral("sent");
const QString R = QStringLiteral("received");

TEST(AppSendEcho, SendsShowOnLinesOfTheirOwnInTheirColour)
{
    const struct {
        const char* name;
        bool hex;
        bool stamps;
        std::vector<Batch> batches;
        std::vector<Line> lines;
    } cases[] = {
        {"a request and its answer", false, false, {{true, "AT\r\n", {}}, {false, "OK\r\n", {}}},
         {{"→ AT", S}, {"OK", R}, {}}},
        {"a send without a line break ends its line", false, false, {{true, "AT", {}}, {false, "OK", {}}},
         {{"→ AT", S}, {"OK", R}}},
        {"a received line left open", false, false, {{false, "abc", {}}, {true, "x", {}}, {false, "def", {}}},
         {{"abc", R}, {"→ x", S}, {"def", R}}},
        {"sends one after the other", false, false, {{true, "a\r\nb", {}}, {true, "c", {}}},
         {{"→ a", S}, {"b", S}, {"→ c", S}, {}}},
        {"hex form", true, false, {{true, "AT", {}}, {false, "OK", {}}}, {{"→ 41 54 ", S}, {"4F 4B ", R}}},
        {"hex form after a received line", true, false, {{false, "OK", {}}, {true, "AT", {}}},
         {{"4F 4B ", R}, {"→ 41 54 ", S}, {}}},
        {"stamps and peers", false, true,
         {{true, "AT", QStringLiteral("127.0.0.1:5000")}, {false, "OK", QStringLiteral("127.0.0.1:5000")}},
         {{"→ [T] 127.0.0.1:5000 AT", S}, {"[T] 127.0.0.1:5000 OK", R}}},
        {"stamps after a received line", false, true, {{false, "OK", {}}, {true, "AT", {}}, {false, "!", {}}},
         {{"[T] OK", R}, {"→ [T] AT", S}, {"[T] !", R}}},
        // The lead byte cannot wait across the sent line for its second byte.
        {"a received character left open", false, false,
         {{false, "A\xB3", {}}, {true, "x", {}}, {false, "B", {}}},
         {{QStringLiteral("A\uFFFD"), R}, {"→ x", S}, {"B", R}}},
        // CR LF split by the send is still one line break.
        {"a CR before the send, its LF after", false, false,
         {{false, "a\r", {}}, {true, "x", {}}, {false, "\nb", {}}}, {{"a", R}, {"→ x", S}, {"b", R}}},
        {"Chinese text", false, false, {{true, "\xB3\xB5\xCE\xBB", {}}}, {{QStringLiteral("→ 车位"), S}, {}}},
        {"a send of zero bytes only shows nothing in text form", false, false,
         {{false, "a", {}}, {true, QByteArray(2, '\0'), {}}, {false, "b", {}}}, {{"ab", R}}},
    };
    for (const auto& c : cases) {
        QPlainTextEdit box;
        box.resize(285, 245);
        box.show();
        StampReceived(&box, c.stamps);
        for (const Batch& b : c.batches) {
            if (b.sent)
                AppendSent(&box, b.bytes, c.hex, b.peer);
            else
                AppendReceived(&box, b.bytes, c.hex, b.peer);
        }
        EXPECT_EQ(Lines(box), c.lines) << c.name;
        EXPECT_EQ(box.textCursor().position(), box.document()->characterCount() - 1) << c.name;
    }
}

// A send too long for one paragraph is parted as received data is, and is
// drawn in its colour to its end; the answer after it is not.
TEST(AppSendEcho, ALongSendIsDrawnInItsColourToItsEnd)
{
    for (const bool hex : {false, true}) {
        QPlainTextEdit box;
        box.resize(285, 245);
        box.show();
        AppendSent(&box, QByteArray(20000, 'x'), hex);
        AppendReceived(&box, "OK", hex);
        std::vector<Line> lines = Lines(box);
        ASSERT_GE(lines.size(), 3u) << hex;
        EXPECT_EQ(lines.back(), (Line{hex ? QStringLiteral("4F 4B ") : QStringLiteral("OK"), R})) << hex;
        lines.pop_back();
        for (const Line& line : lines)
            EXPECT_EQ(line.drawn, S) << hex;
    }
}

} // namespace
