// The network side's send options against real peers on 127.0.0.1: the line
// ending added to each send, with and without hex send, and 定时发送, which
// stops by itself when the connection, the mode or a send goes.
#include <QTest>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "codec/line_ending.h"
#include "session/repeated_send.h"
#include "network/client_socket.h"
#include "network/network_mode.h"
#include "network/server_socket.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/loopback_peer.h"

namespace {

constexpr int kWaitMs = 20000;

// The window's TCP client connected to a listener on 127.0.0.1.
struct ClientToListener {
    TForm1 form;
    Listener listener;
    ClientToListener()
    {
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.Edit2->setText(QString::number(listener.Port()));
        form.Button4->click();
        EXPECT_TRUE(listener.WaitForAccepted());
        // The listener can accept before the client's own event loop has seen the connection. The
        // button's text changes once the form has, and only then may a test send.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Button4->text() == QStringLiteral("断开"); }, kWaitMs));
    }
    void ChooseEnding(LineEnding ending)
    {
        QComboBox* box = form.TcpOptions.LineEnding;
        // The entry is found by the enum value stored with it, so the order of the box's entries
        // does not matter.
        box->setCurrentIndex(box->findData(int(ending)));
    }
    bool Repeating() const { return form.TcpOptions.Repeater->Running(); }
};

TEST(NetworkSendOptions, TheLineEndingFollowsTheTextOrTheBytesItSpells)
{
    // In text mode a newline in the box goes out as CR LF and the character in GBK, so "车\n" with
    // CrLf gives B3 B5, 0D 0A for the newline and 0D 0A for the ending. Hex bytes go out as they
    // are: "0d" with CrLf gives 0D, then 0D 0A.
    const struct {
        LineEnding ending;
        bool hex;
        QString text;
        QByteArray sent;
    } cases[] = {
        {LineEnding::None, false, "AB", "AB"},
        {LineEnding::Cr, false, "AB", "AB\r"},
        {LineEnding::Lf, false, "AB", "AB\n"},
        {LineEnding::CrLf, false, QStringLiteral("车\n"), "\xB3\xB5\r\n\r\n"},
        {LineEnding::None, true, "41 42", "AB"},
        {LineEnding::Cr, true, "41 42", "AB\r"},
        {LineEnding::Lf, true, "41 42", "AB\n"},
        {LineEnding::CrLf, true, "0d", "\r\r\n"},
        {LineEnding::CrLf, false, "", "\r\n"}, // an empty box sends the ending alone
    };
    // All cases share one connection, so a byte too many from one case shows up in the read of the
    // next.
    ClientToListener w;
    for (const auto& c : cases) {
        w.ChooseEnding(c.ending);
        w.form.CheckBox1->setChecked(c.hex);
        w.form.Memo4->setPlainText(c.text);
        w.form.Button3->click();
        EXPECT_EQ(w.listener.Read(c.sent.size()), c.sent) << LineEndingKey(c.ending).toStdString() << " hex " << c.hex;
    }
    // Nothing more came than the cases sent.
    w.form.CheckBox1->setChecked(false);
    // The mark is sent with no ending, as plain text. Had the last case sent a surplus byte, this
    // read would return that byte in place of the mark.
    w.ChooseEnding(LineEnding::None);
    w.form.Memo4->setPlainText("|");
    w.form.Button3->click();
    EXPECT_EQ(w.listener.Read(1), "|");
}

TEST(NetworkSendOptions, RepeatSendsTheBoxUntilThePeerGoesAway)
{
    ClientToListener w;
    w.form.Memo4->setPlainText("ping;");
    w.form.TcpOptions.RepeatMs->setValue(RepeatedSend::kShortestMs);
    w.form.TcpOptions.Repeat->setChecked(true);
    // Five sends of the five bytes "ping;" make 25 bytes. A send cut short or mixed with another
    // would break the pattern.
    EXPECT_EQ(w.listener.Read(qsizetype{5} * 5), QByteArray("ping;").repeated(5)) << "whole sends, one after another";

    // The far side closes here, so the form learns of it only through its event loop; hence the
    // wait before the checks.
    w.listener.accepted->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Repeating(); }, kWaitMs));
    EXPECT_FALSE(w.form.TcpOptions.Repeat->isChecked());
    EXPECT_TRUE(w.form.StatusBar1->PanelText(0).startsWith(QStringLiteral("定时发送已停止："))) << 
        w.form.StatusBar1->PanelText(0).toStdString();
}

TEST(NetworkSendOptions, RepeatStopsWithAStatusTextWhenTheModeChangesOrASendFails)
{
    const struct {
        const char* name;
        std::function<void(ClientToListener&)> act;
        QString status;
    } cases[] = {
        {"mode changed, which closes the connection",
         [](ClientToListener& w) {
             w.form.ComboBox2->setCurrentIndex(TcpServer);
             w.form.ComboBox2Change(w.form.ComboBox2);
         },
         QStringLiteral("已切换到 TCP Server 模式。定时发送已停止。")},
        {"a bad hex token: no error box, the repeat stops",
         [](ClientToListener& w) {
             // The first token is valid and the second is not. The status counts tokens from 1, so
             // it names item 2.
             w.form.CheckBox1->setChecked(true);
             w.form.Memo4->setPlainText("01 zz");
         },
         QStringLiteral("定时发送已停止：'zz' 不是有效的十六进制数（第 2 项）")},
        {"the operator disconnects",
         [](ClientToListener& w) { w.form.Button4->click(); },
         QStringLiteral("定时发送已停止：已经断开与 127.0.0.1 的连接。")},
    };
    // Each case ends the repeat, and two of them the connection as well, so each gets a new form
    // and listener.
    for (const auto& c : cases) {
        ClientToListener w;
        w.form.TcpOptions.RepeatMs->setValue(50);
        w.form.TcpOptions.Repeat->setChecked(true);
        // A byte must arrive first, which shows that the repeat was really running before the act
        // that should stop it.
        EXPECT_FALSE(w.listener.Read(1).isEmpty()) << c.name;
        // The wait is inside the call too, because a failing send may come only at a later tick,
        // after the act has returned. A box shown then is still caught.
        const auto boxes = AnswerBoxes([&] {
            c.act(w);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Repeating(); }, kWaitMs)) << c.name;
        });
        EXPECT_TRUE(boxes.empty()) << c.name;
        EXPECT_FALSE(w.form.TcpOptions.Repeat->isChecked()) << c.name;
        EXPECT_EQ(w.form.StatusBar1->PanelText(0), c.status) << c.name;
    }
}

TEST(NetworkSendOptions, RepeatWithoutAConnectionStopsAtOnce)
{
    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.TcpOptions.Repeat->setChecked(true);
    // The tick box itself has to go back to unchecked, not just the sending stop, so that the
    // operator sees that nothing repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.TcpOptions.Repeat->isChecked(); }, kWaitMs));
    EXPECT_EQ(form.StatusBar1->PanelText(0), QStringLiteral("定时发送已停止：未连接"));
}

// A server's clients come and go; its repeat goes on for the next one.
TEST(NetworkSendOptions, AServerKeepsRepeatingAsClientsComeAndGoUntilTheModeChanges)
{
    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.ComboBox2->setCurrentIndex(TcpServer);
    form.ComboBox2Change(form.ComboBox2);
    // With port 0 the system chooses a free port, so the clients below ask ServerSocket1 for the
    // real one.
    form.Edit2->setText(QStringLiteral("0"));
    form.Button4->click();
    form.Memo4->setPlainText("x");
    form.TcpOptions.RepeatMs->setValue(RepeatedSend::kShortestMs);
    form.TcpOptions.Repeat->setChecked(true);
    // The second round shows that the repeat outlived the first client. Waiting for the count to
    // reach 0 puts a time with no client between the two, when a tick has nobody to send to.
    for (int i = 0; i < 2; ++i) {
        RawPeer client(form.ServerSocket1->LocalPort());
        EXPECT_TRUE(client.Read(3).startsWith("xxx")) << "client " << i; // a read may take a send more
        client.Close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == 0; }, kWaitMs));
    }
    EXPECT_TRUE(form.TcpOptions.Repeat->isChecked());
    form.ComboBox2->setCurrentIndex(Udp);
    form.ComboBox2Change(form.ComboBox2);
    // There is no wait before this check: the repeat must already be off when ComboBox2Change
    // returns.
    EXPECT_FALSE(form.TcpOptions.Repeat->isChecked());
    EXPECT_EQ(form.StatusBar1->PanelText(0), QStringLiteral("已切换到 UDP 模式。定时发送已停止。"));
}

} // namespace
