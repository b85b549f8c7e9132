// The operator's sends against real peers (a pseudo-terminal as COM1, a TCP
// peer on 127.0.0.1): Ctrl+Enter in a send box sends it as its button does,
// error box included; with 显示发送 ticked every send of that side, by button,
// key, 定时发送 or file, shows in its receive box before the answer to it.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "tests/app/send_peers.h"
#include "tests/common/modal_boxes.h"

namespace {

using AppSendKeys = SendPeers;

TEST_F(AppSendKeys, CtrlEnterSendsTheSendBoxThatHasTheFocus)
{
    const struct {
        QPlainTextEdit* box;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {form->Memo2, Qt::Key_Return, Qt::ControlModifier},
        {form->Memo2, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
        {form->Memo4, Qt::Key_Return, Qt::ControlModifier},
        {form->Memo4, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
    };
    int n = 0;
    for (const auto& c : cases) {
        form->PageControl1->setCurrentWidget(form->TabSheet3);
        const QString text = QStringLiteral("send %1").arg(++n);
        c.box->setPlainText(text);
        c.box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.box->hasFocus(); })) << n;
        EXPECT_TRUE(AnswerBoxes([&] { QTest::keyClick(c.box, c.key, c.modifiers); }).empty()) << n;
        EXPECT_EQ(SentFrom(c.box, text.size()), text.toLatin1()) << n;
        EXPECT_EQ(c.box->toPlainText(), text) << n << ": no line break typed";
    }
}

TEST_F(AppSendKeys, CtrlEnterShowsTheSendsErrorAsTheButtonDoes)
{
    form->PageControl1->setCurrentWidget(form->TabSheet3);
    form->CheckBox1->setChecked(true); // hexadecimal send
    form->Memo4->setPlainText(QStringLiteral("zz"));
    form->Memo4->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Memo4->hasFocus(); }));
    const std::vector<ShownBox> byKey =
        AnswerBoxes([&] { QTest::keyClick(form->Memo4, Qt::Key_Return, Qt::ControlModifier); });
    const std::vector<ShownBox> byButton = AnswerBoxes([&] { form->Button3->click(); });
    ASSERT_EQ(byKey.size(), 1u);
    ASSERT_EQ(byButton.size(), 1u);
    EXPECT_EQ(byKey[0].text, byButton[0].text);
    EXPECT_TRUE(byKey[0].text.contains(QStringLiteral("zz"))) << byKey[0].text.toStdString();
}

TEST_F(AppSendKeys, EachSendShowsInItsSidesReceiveBoxWithEchoTicked)
{
    form->ComOptions.Echo->setChecked(true);
    form->TcpOptions.Echo->setChecked(true);

    // The button, then the answer.
    form->Memo2->setPlainText(QStringLiteral("AT"));
    form->Button2->click();
    EXPECT_EQ(pair.Read(2), "AT");
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("→ AT\n"));
    pair.Write("OK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo1->toPlainText() == QStringLiteral("→ AT\nOK\n"); }, kWaitMs))
        << form->Memo1->toPlainText().toStdString();

    // 定时发送: the first send at once, the next ones after the interval.
    form->ComOptions.RepeatMs->setValue(20);
    form->ComOptions.Repeat->setChecked(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo1->toPlainText().count(QStringLiteral("→ AT\n")) >= 4; },
                                kWaitMs));
    form->ComOptions.Repeat->setChecked(false);
    const qsizetype sends = form->Memo1->toPlainText().count(QStringLiteral("→ AT\n")) - 1;
    EXPECT_EQ(pair.Read(2 * sends), QByteArray("AT").repeated(sends));

    // A file.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("commands.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ATZ\r\nATI\r\n");
    file.close();
    form->StartFileSend(Side::Serial, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->FileSending(); }, kWaitMs));
    EXPECT_EQ(pair.Read(10), "ATZ\r\nATI\r\n");
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith(QStringLiteral("→ AT\n→ ATZ\nATI\n")))
        << form->Memo1->toPlainText().toStdString();

    // The network side, which shows its own sends only.
    const QString serialShown = form->Memo1->toPlainText();
    form->Memo4->setPlainText(QStringLiteral("hello"));
    form->Button3->click();
    EXPECT_EQ(peer.Read(5), "hello");
    peer.accepted->write("hi");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo3->toPlainText() == QStringLiteral("→ hello\nhi"); }, kWaitMs))
        << form->Memo3->toPlainText().toStdString();
    EXPECT_EQ(form->Memo1->toPlainText(), serialShown);

    // Unticked, sends show no more.
    form->ComOptions.Echo->setChecked(false);
    form->Button2->click();
    EXPECT_EQ(pair.Read(2), "AT");
    EXPECT_EQ(form->Memo1->toPlainText(), serialShown);
}

} // namespace
