// The receive boxes: appending batches in place, the caret and the view after
// a batch, and the clear buttons.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "codec/cp936_codec.h"
#include "app/form1.h"
#include "app/received_display.h"
#include "codec/received_text.h"

namespace {

// A receive box as the window has it: wraps at its width, vertical scroll bar.
struct Box {
    QPlainTextEdit box;
    Box()
    {
        box.resize(285, 245);
        box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.show();
    }
    void Append(QByteArrayView batch, bool hex = false) { AppendReceived(&box, batch, hex); }
    QString Text() const { return box.toPlainText(); }
};

TEST(AppReceivedDisplay, ShowsTextWithoutZeroBytesAndWithPlainLineBreaks)
{
    const struct {
        const char* name;
        QByteArray batch;
        QString shown;
    } cases[] = {
        {"zero byte inside", QByteArray("A\0B", 3), "AB"},
        {"zero byte first", QByteArray("\0AB", 3), "AB"},
        {"CR LF", "x\r\ny", "x\ny"},
        {"Chinese", "\xB3\xB5\xCE\xBB", QStringLiteral("车位")},
    };
    for (const auto& c : cases) {
        Box b;
        b.Append(c.batch);
        EXPECT_EQ(b.Text(), c.shown) << c.name;
    }
}

TEST(AppReceivedDisplay, SwitchingToHexKeepsTheOldText)
{
    Box b;
    b.Append("AB");
    b.Append(QByteArray("\x00\xFF\x0A", 3), true);
    b.Append("CD");
    b.Append("", true);
    EXPECT_EQ(b.Text(), "AB00 FF 0A CD");
}

TEST(AppReceivedDisplay, AppendsInPlaceAtTheEndNotAtTheCaret)
{
    Box b;
    b.Append("first line\r\nsecond ");
    // Text the operator typed stays, and the next batch goes to the end.
    QTextCursor caret = b.box.textCursor();
    caret.setPosition(0);
    b.box.setTextCursor(caret);
    b.box.insertPlainText("typed ");
    // A mark on the first block survives only if the block is not rebuilt.
    b.box.document()->firstBlock().setUserState(42);
    b.Append("third");
    EXPECT_EQ(b.Text(), "typed first line\nsecond third");
    EXPECT_EQ(b.box.document()->firstBlock().userState(), 42);
}

// Received lines share paragraphs inside the box; what the operator copies
// out of it has plain line breaks all the same.
TEST(AppReceivedDisplay, CopiedTextHasPlainLineBreaks)
{
    Box b;
    b.Append("first\r\nsecond\r\nthird");
    b.box.selectAll();
    b.box.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nsecond\nthird");
}

TEST(AppReceivedDisplay, CaretAtTheEndNothingSelectedEndInView)
{
    Box b;
    b.box.setFocus();
    b.Append("top\r\n");
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    for (const bool hex : {false, true}) {
        for (const QByteArray& batch : {lines, QByteArray()}) {
            // The operator selects something at the top, then a batch arrives.
            QTextCursor selection = b.box.textCursor();
            selection.setPosition(0);
            selection.setPosition(3, QTextCursor::KeepAnchor);
            b.box.setTextCursor(selection);
            b.box.verticalScrollBar()->setValue(0);

            b.Append(batch, hex);
            const QTextCursor caret = b.box.textCursor();
            EXPECT_EQ(caret.position(), b.box.document()->characterCount() - 1) << hex << batch.size();
            EXPECT_FALSE(caret.hasSelection()) << hex << batch.size();
            EXPECT_GT(b.box.verticalScrollBar()->value(), 0);
            EXPECT_TRUE(b.box.viewport()->rect().contains(b.box.cursorRect())) << hex << batch.size();
        }
    }
    // A key typed now adds to the text; it does not replace it.
    const QString before = b.Text();
    QTest::keyClick(&b.box, Qt::Key_Z);
    EXPECT_EQ(b.Text(), before + "z");
}

TEST(AppReceivedDisplay, EachBoxKeepsItsOwnOpenCharacter)
{
    Box one;
    Box two;
    one.Append("\xB3");
    two.Append("\xCE");
    one.Append("\xB5");
    two.Append("\xBB");
    EXPECT_EQ(one.Text(), QStringLiteral("车"));
    EXPECT_EQ(two.Text(), QStringLiteral("位"));
}

struct Form {
    TForm1 form;
    Form()
    {
        AppendReceived(form.Memo1, "serial", false);
        AppendReceived(form.Memo3, "network", false);
        form.chk_ComHex->setChecked(true);
        form.chk_TcpHex->setChecked(true);
    }
};

TEST(AppReceivedDisplay, ClearButtonsEmptyTheirOwnBoxOnly)
{
    {
        Form f;
        QTest::mouseClick(f.form.Button5, Qt::LeftButton);
        EXPECT_EQ(f.form.Memo1->toPlainText(), QString());
        EXPECT_EQ(f.form.Memo3->toPlainText(), "network");
        EXPECT_TRUE(f.form.chk_ComHex->isChecked());
        EXPECT_TRUE(f.form.chk_TcpHex->isChecked());
    }
    {
        Form f;
        QTest::mouseClick(f.form.Button6, Qt::LeftButton);
        EXPECT_EQ(f.form.Memo1->toPlainText(), "serial");
        EXPECT_EQ(f.form.Memo3->toPlainText(), QString());
        EXPECT_TRUE(f.form.chk_ComHex->isChecked());
        EXPECT_TRUE(f.form.chk_TcpHex->isChecked());
    }
    {
        Form f;
        QPushButton other;
        f.form.Button5Click(&other); // Tag 0
        other.setProperty("Tag", 3);
        f.form.Button5Click(&other);
        EXPECT_EQ(f.form.Memo1->toPlainText(), "serial");
        EXPECT_EQ(f.form.Memo3->toPlainText(), "network");
    }
}

TEST(AppReceivedDisplay, ClearingForgetsAWaitingLeadByte)
{
    Form f;
    AppendReceived(f.form.Memo3, "\xB3", false);
    QTest::mouseClick(f.form.Button6, Qt::LeftButton);
    AppendReceived(f.form.Memo3, "\xB3\xB5", false);
    EXPECT_EQ(f.form.Memo3->toPlainText(), QStringLiteral("车"));
}

} // namespace

namespace {

// Lines the box shows, as it wraps its paragraphs at its width.
int VisualLines(QPlainTextEdit* box)
{
    int lines = 0;
    for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) {
        box->document()->documentLayout()->blockBoundingRect(b);
        lines += b.layout()->lineCount();
    }
    return lines;
}

// The length of the box's longest paragraph.
int LongestParagraph(QPlainTextEdit* box)
{
    int longest = 0;
    for (QTextBlock p = box->document()->firstBlock(); p.isValid(); p = p.next())
        longest = std::max(longest, p.length());
    return longest;
}

// The same text in a box of the same size and font, put in at once as it stands.
int VisualLinesOfPlainText(QPlainTextEdit* like, const QString& text)
{
    QPlainTextEdit reference;
    reference.setFont(like->font());
    reference.resize(like->size());
    reference.setLineWrapMode(like->lineWrapMode());
    reference.setVerticalScrollBarPolicy(like->verticalScrollBarPolicy());
    reference.setPlainText(text);
    reference.show();
    return VisualLines(&reference);
}

QByteArray Bytes(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

// A long stream without line breaks is kept in short paragraphs, parted only
// where the box wraps a line anyway, so it looks as one long paragraph would.
TEST(AppReceivedDisplay, LongUnbrokenStreamLooksAsOneParagraph)
{
    const QByteArray bytes = Bytes(20000);
    for (const int batch : {64, 2048, 20000}) {
        Box b;
        for (int at = 0; at < bytes.size(); at += batch)
            b.Append(bytes.mid(at, batch), true);
        QString text = b.Text();
        EXPECT_LT(LongestParagraph(&b.box), 8192) << batch;
        EXPECT_EQ(text.remove(u'\n'), ReceivedText().Hex(bytes)) << batch;
        EXPECT_EQ(VisualLines(&b.box), VisualLinesOfPlainText(&b.box, text)) << batch;
    }
}

// Hex form going on from text on the same line, from the end of a paragraph,
// or after text that ends in the middle of a word.
TEST(AppReceivedDisplay, HexAfterTextLooksAsOneParagraph)
{
    const QByteArray text(3000, 'w');
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, bool>> batches; // bytes, hex
    } cases[] = {
        {"hex after a blank", {{"some text ", false}, {Bytes(6000), true}}},
        {"hex after a word", {{"some text", false}, {Bytes(6000), true}}},
        {"hex after a long word", {{text, false}, {Bytes(6000), true}}},
        {"hex, text, hex", {{Bytes(3000), true}, {text, false}, {Bytes(3000), true}}},
        {"hex in small batches", {{"x ", false}, {Bytes(1500), true}, {Bytes(1500), true}, {Bytes(1500), true}}},
    };
    for (const auto& c : cases) {
        Box b;
        b.box.setFont(TForm1().Memo3->font());
        for (const auto& [bytes, hex] : c.batches)
            b.Append(bytes, hex);
        EXPECT_LT(LongestParagraph(&b.box), 8192) << c.name;
        EXPECT_EQ(VisualLines(&b.box), VisualLinesOfPlainText(&b.box, b.Text().remove(u'\n'))) << c.name;
    }
}

// Where a pair only just fits, what its last glyph draws past its advance
// decides the line: boxes of many widths catch such pairs.
TEST(AppReceivedDisplay, HexIsPartedWhereTheBoxWrapsAtEveryWidth)
{
    const QFont font = TForm1().Memo3->font();
    for (int width = 200; width <= 320; width += 3) {
        Box b;
        b.box.setFont(font);
        b.box.resize(width, 245);
        b.Append(Bytes(3000), true);
        b.Append(Bytes(3000), true);
        EXPECT_EQ(VisualLines(&b.box), VisualLinesOfPlainText(&b.box, b.Text().remove(u'\n'))) << width;
    }
}

// Received lines share paragraphs (the box keeps far fewer of them), yet the
// box shows them line by line as they came, a long line among them too.
TEST(AppReceivedDisplay, ReceivedLinesShareParagraphsAndShowAsTheyCame)
{
    QByteArray stream;
    for (int i = 0; i < 3000; ++i) {
        stream += "line " + QByteArray::number(i) + "\r\n";
        if (i == 1500)
            stream += QByteArray(9000, 'x') + "\r\n";
    }
    const QString expected = ReceivedText().Text(stream);
    for (const int batch : {7, 1000, int(stream.size())}) {
        Box b;
        for (qsizetype at = 0; at < stream.size(); at += batch)
            b.Append(stream.mid(at, batch));
        EXPECT_LT(b.box.document()->blockCount(), 300) << batch;
        EXPECT_EQ(b.Text().remove(u'\n'), QString(expected).remove(u'\n')) << batch;
        EXPECT_EQ(VisualLines(&b.box), VisualLinesOfPlainText(&b.box, expected)) << batch;
    }
}

TEST(AppReceivedDisplay, ABoxOnAPageNeverShownBreaksItsLinesAsOnScreen)
{
    TForm1 form;
    form.show();
    ASSERT_NE(form.PageControl1->currentWidget(), form.TabSheet2);
    AppendReceived(form.Memo3, Bytes(20000), true);
    // Kept in short paragraphs there too, or each batch would lay out the whole stream again.
    EXPECT_LT(LongestParagraph(form.Memo3), 8192);
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    const QString text = form.Memo3->toPlainText();
    EXPECT_EQ(VisualLines(form.Memo3), VisualLinesOfPlainText(form.Memo3, QString(text).remove(u'\n')));
}

// A box at its limit drops its oldest whole lines and says so once until it is
// emptied. What it keeps is the end of what came, the caret stays at the end
// and the end in view, and characters split between batches (7 bytes each, so
// trims fall after many of them) still show whole.
TEST(AppReceivedDisplay, ABoxAtItsLimitDropsItsOldestLinesAndSaysSoOnce)
{
    const QString kTrimmed = QStringLiteral("接收区已满，较早的数据已移除");
    constexpr qsizetype kLimit = 2000;
    QByteArray stream;
    for (int i = 0; i < 600; ++i)
        stream += EncodeCp936(QStringLiteral("第%1行 车位 空闲\r\n").arg(i));
    for (const bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        TForm1 form;
        form.show();
        form.SetReceiveLimit(kLimit);
        QPlainTextEdit* box = form.Memo1;
        const QString whole = hex ? ReceivedText().Hex(stream) : ReceivedText().Text(stream);
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            form.Button5->click();
            form.StatusBar1->SetPanelText(0, QString());
            for (qsizetype at = 0; at < stream.size(); at += 7) {
                AppendReceived(box, stream.mid(at, 7), hex);
                // Said when trimming starts; cleared here, it must stay so.
                if (form.StatusBar1->PanelText(0) == kTrimmed)
                    form.StatusBar1->SetPanelText(0, QStringLiteral("-"));
            }
            EXPECT_EQ(form.StatusBar1->PanelText(0), QStringLiteral("-"));

            EXPECT_LE(box->document()->characterCount() - 1, kLimit);
            const QString kept = hex ? box->toPlainText().remove(u'\n') : box->toPlainText();
            EXPECT_GE(kept.size(), kLimit / 2);
            EXPECT_TRUE(whole.endsWith(kept));
            const qsizetype dropped = whole.size() - kept.size();
            if (hex)
                EXPECT_EQ(dropped % 3, 0) << "whole pairs";
            else
                EXPECT_EQ(whole[dropped - 1], u'\n') << "whole lines";
            EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);
            EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));
        }
    }
}

} // namespace
