// Each send box's history, against real peers (a pseudo-terminal as COM1, a
// TCP peer on 127.0.0.1): what went out comes back with Ctrl+Up and
// Ctrl+Down, newest first, and past the newest the text being typed; a text
// sent again moves to the end, what did not go out is not kept, and the
// preferences keep the history across a restart.
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <tuple>

#include "app/form1.h"
#include "app/preferences.h"
#include "app/send_history.h"
#include "codec/cp936_codec.h"
#include "tests/app/send_peers.h"
#include "tests/common/modal_boxes.h"

namespace {

using AppSendHistory = SendPeers;

// The send boxes with their buttons.
struct SendBox {
    QPlainTextEdit* box;
    QPushButton* button;
};

std::vector<SendBox> SendBoxes(const TForm1& form) { return {{form.Memo2, form.Button2}, {form.Memo4, form.Button3}}; }

void Press(QPlainTextEdit* box, Qt::Key key) { QTest::keyClick(box, key, Qt::ControlModifier); }

TEST_F(AppSendHistory, CtrlUpAndCtrlDownWalkThroughWhatWentOut)
{
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    for (const SendBox& side : SendBoxes(*form)) {
        QPlainTextEdit* const box = side.box;
        QPushButton* const button = side.button;
        SCOPED_TRACE(box == form->Memo2 ? "serial" : "network");
        for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            box->setPlainText(text);
            EXPECT_TRUE(AnswerBoxes([&] { button->click(); }).empty());
            EXPECT_EQ(SentFrom(box, text.size()), text.toLatin1());
        }
        box->setFocus();
        box->setPlainText(QStringLiteral("typing"));
        const struct {
            Qt::Key key;
            const char* shown;
        } steps[] = {
            {Qt::Key_Up, "three"},    {Qt::Key_Up, "two"},      {Qt::Key_Up, "one"},
            {Qt::Key_Up, "one"},      {Qt::Key_Down, "two"},    {Qt::Key_Down, "three"},
            {Qt::Key_Down, "typing"}, {Qt::Key_Down, "typing"}, {Qt::Key_Up, "three"},
        };
        for (const auto& step : steps) {
            Press(box, step.key);
            EXPECT_EQ(box->toPlainText(), QString::fromUtf8(step.shown));
            EXPECT_EQ(box->textCursor().position(), box->toPlainText().size()) << "the caret at the end";
        }
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), QStringLiteral("typing")) << "Ctrl+Z takes a step back";

        // "one" sent again is the newest; the box shows it, so going back
        // starts with the one before.
        box->setPlainText(QStringLiteral("one"));
        button->click();
        EXPECT_EQ(SentFrom(box, 3), "one");
        for (const char* shown : {"three", "two", "two"}) {
            Press(box, Qt::Key_Up);
            EXPECT_EQ(box->toPlainText(), QString::fromUtf8(shown));
        }
        for (const char* shown : {"three", "one", "one"}) {
            Press(box, Qt::Key_Down);
            EXPECT_EQ(box->toPlainText(), QString::fromUtf8(shown));
        }
    }
}

TEST_F(AppSendHistory, OnlyWhatWentOutIsKeptAndARepeatedTextOnce)
{
    Preferences preferences;
    form->SetPreferences(&preferences);
    SendHistory& serial = *form->ComOptions.History;
    SendHistory& network = *form->TcpOptions.History;

    // A text that does not convert, and a box with nothing but its ending.
    form->chk_ComHexSend->setChecked(true);
    form->Memo2->setPlainText(QStringLiteral("zz"));
    EXPECT_EQ(AnswerBoxes([&] { form->Button2->click(); }).size(), 1u);
    form->chk_ComHexSend->setChecked(false);
    form->ComOptions.LineEnding->setCurrentIndex(form->ComOptions.LineEnding->findData(int(LineEnding::Cr)));
    form->Memo2->clear();
    form->Button2->click();
    EXPECT_EQ(pair.Read(1), "\r");
    EXPECT_TRUE(serial.Texts().isEmpty());

    // 定时发送 sends one text again and again.
    form->Memo2->setPlainText(QStringLiteral("AT"));
    form->ComOptions.RepeatMs->setValue(20);
    form->ComOptions.Repeat->setChecked(true);
    QByteArray repeated; // read while the window's event loop runs the repeat
    EXPECT_TRUE(QTest::qWaitFor([&] { return (repeated += pair.Read(9 - repeated.size(), 1)).size() == 9; }, kWaitMs));
    EXPECT_EQ(repeated, "AT\rAT\rAT\r");
    form->ComOptions.Repeat->setChecked(false);
    EXPECT_EQ(serial.Texts(), QStringList({QStringLiteral("AT")}));

    // Nothing goes out with the port closed, or without a connection.
    form->Button1->click();
    form->Memo2->setPlainText(QStringLiteral("port closed"));
    form->Button2->click();
    form->Button4->click();
    ASSERT_TRUE(peer.WaitForClosed());
    form->Memo4->setPlainText(QStringLiteral("not connected"));
    form->Button3->click();
    EXPECT_EQ(serial.Texts(), QStringList({QStringLiteral("AT")}));
    EXPECT_TRUE(network.Texts().isEmpty());
    EXPECT_EQ(Preferences().History(Side::Serial), QStringList({QStringLiteral("AT")}));
    EXPECT_TRUE(Preferences().History(Side::Network).isEmpty());
}

TEST_F(AppSendHistory, TheHistoryIsKeptAcrossARestart)
{
    const QStringList serialTexts = {QStringLiteral("AT+VER?"), QStringLiteral("车位 0567\n第二行"),
                                     QStringLiteral("a, \"b\"; c=d #e \\x41")};
    const QStringList networkTexts = {QStringLiteral("@P0220>"), QStringLiteral(" spaced ")};
    {
        Preferences preferences;
        form->SetPreferences(&preferences);
        for (const auto& [box, button, texts] : {std::tuple(form->Memo2, form->Button2, serialTexts),
                                                 std::tuple(form->Memo4, form->Button3, networkTexts)})
            for (const QString& text : texts) {
                box->setPlainText(text);
                button->click();
                const QByteArray bytes = EncodeCp936(text);
                EXPECT_EQ(SentFrom(box, bytes.size()), bytes);
            }
        form.reset();
    }
    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value("serial/history").toStringList(), serialTexts);
    EXPECT_EQ(file.value("network/history").toStringList(), networkTexts);

    Preferences preferences;
    form = std::make_unique<TForm1>();
    form->SetPreferences(&preferences);
    form->show();
    for (const auto& [box, texts] : {std::pair(form->Memo2, serialTexts), std::pair(form->Memo4, networkTexts)}) {
        box->clear();
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            Press(box, Qt::Key_Up);
            EXPECT_EQ(box->toPlainText(), texts[i]);
        }
    }
}

// The history's bounds: the newest 100 distinct texts, no more characters
// than it keeps in all, none empty.
TEST(AppSendHistoryBounds, KeepsTheNewestDistinctTextsWithinItsBounds)
{
    QPlainTextEdit box;
    SendHistory history(&box);
    for (int i = 0; i < 150; ++i)
        EXPECT_TRUE(history.Add(QStringLiteral("t%1").arg(i)));
    ASSERT_EQ(history.Texts().size(), SendHistory::kMostTexts);
    EXPECT_EQ(history.Texts().first(), QStringLiteral("t50"));
    EXPECT_TRUE(history.Add(QStringLiteral("t60")));
    EXPECT_EQ(history.Texts().size(), SendHistory::kMostTexts);
    EXPECT_EQ(history.Texts().last(), QStringLiteral("t60"));
    EXPECT_EQ(history.Texts().count(QStringLiteral("t60")), 1);
    EXPECT_FALSE(history.Add(QStringLiteral("t60")));
    EXPECT_FALSE(history.Add(QString()));
    EXPECT_FALSE(history.Add(QString(SendHistory::kMostCharacters + 1, u'x')));
    EXPECT_EQ(history.Texts().last(), QStringLiteral("t60"));

    // Beside a text this long, room is left for "t60" and "t149" only.
    const QString large(SendHistory::kMostCharacters - 10, u'y');
    EXPECT_TRUE(history.Add(large));
    EXPECT_EQ(history.Texts(), QStringList({QStringLiteral("t149"), QStringLiteral("t60"), large}));

    history.SetTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QString(), QStringLiteral("c")});
    EXPECT_EQ(history.Texts(), QStringList({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

} // namespace
