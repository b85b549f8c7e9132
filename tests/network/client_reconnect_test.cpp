// "断线重连": the window's client tries a refused or dropped connection again,
// waiting longer each time, until the operator gives up; the choice lives in
// the workbench's check box, in Memo3's context menu and in tcpcom.conf.
#include <QMenu>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "app/preferences.h"
#include "network/client_socket.h"
#include "network/reconnect_schedule.h"
#include "tests/common/config_home.h"
#include "tests/network/child_run.h"
#include "tests/network/loopback_peer.h"
#include "tests/network/net_namespace.h"
#include "tests/network/resetting_peer.h"
#include "tests/network/run_after.h"

namespace {

const QString kConnect = QStringLiteral("连接");
const QString kDisconnect = QStringLiteral("断开");
constexpr int kWaitMs = 60000; // longer than the waits of the first retries together

QString Waiting(const char* what, int attempt)
{
    return QStringLiteral("%1，%2 秒后第 %3 次重连…")
        .arg(QString::fromUtf8(what))
        .arg(ReconnectDelaySeconds(attempt))
        .arg(attempt);
}

struct NetworkClientReconnect : testing::Test {
    ConfigHome home; // tcpcom.conf in a folder of the test's own
    Preferences preferences;
    TForm1 form;
    // Every status text the client's events and the retries left, in order.
    QStringList statuses;
    uint16_t port = UnusedPort();

    NetworkClientReconnect()
    {
        preferences.SetReconnect(true);
        form.SetPreferences(&preferences);
        // Never the window's default addresses: only 127.0.0.1 is a target here.
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.Edit2->setText(QString::number(port));
        const auto record = [this] { statuses << form.StatusBar1->PanelText(0); };
        RunAfter(form.ClientSocket1->OnConnect, record);
        RunAfter(form.ClientSocket1->OnDisconnect, record);
        RunAfter(form.ClientSocket1->OnError, record);
        RunAfter(form.Reconnect->OnTry, record);
    }

    bool WaitForStatus(const QString& text)
    {
        return QTest::qWaitFor([&] { return statuses.contains(text); }, kWaitMs);
    }

    // What the retries show up to the connection: each refused try's wait,
    // then the try itself.
    QStringList RefusedThenConnected(int tries) const
    {
        QStringList texts;
        for (int attempt = 1; attempt <= tries; ++attempt)
            texts << Waiting("连接失败", attempt)
                  << QStringLiteral("正在第 %1 次重连 127.0.0.1:%2…").arg(attempt).arg(port);
        return texts << QStringLiteral("已经连接到 127.0.0.1");
    }
};

// The listener comes up 3 s after the first refused try: a later retry finds
// it. A connection that drops later is retried from the shortest wait again.
TEST_F(NetworkClientReconnect, FindsAListenerThatComesUpLaterAndRetriesADropFromTheStart)
{
    form.Button4->click();
    QTcpServer listener;
    QTimer::singleShot(3000, &listener, [&] { listener.listen(QHostAddress::LocalHost, port); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ClientSocket1->Active(); }, kWaitMs))
        << statuses.join(u'\n').toStdString();
    ASSERT_TRUE(listener.isListening());
    const qsizetype tries = statuses.filter(QStringLiteral("正在第")).size();
    EXPECT_GE(tries, 2) << "the listener came 3 s late";
    EXPECT_EQ(statuses, RefusedThenConnected(int(tries)));
    EXPECT_EQ(form.Button4->text(), kDisconnect);
    EXPECT_EQ(form.Shape2->BrushColor(), clGreen);

    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, kWaitMs));
    statuses.clear();
    delete listener.nextPendingConnection(); // the far end goes away
    ASSERT_TRUE(WaitForStatus(QStringLiteral("已经连接到 127.0.0.1")));
    EXPECT_EQ(statuses, (QStringList{Waiting("连接断开", 1),
                                     QStringLiteral("正在第 1 次重连 127.0.0.1:%1…").arg(port),
                                     QStringLiteral("已经连接到 127.0.0.1")}));
}

// The retries end when the operator presses the toggle or picks another mode.
TEST_F(NetworkClientReconnect, StopsOnTheToggleAndOnAModeChange)
{
    const struct {
        const char* name;
        void (*act)(TForm1&);
        QString caption;
        QString status;
    } cases[] = {
        {"toggle", [](TForm1& f) { f.Button4->click(); }, kConnect, QStringLiteral("已停止重连。")},
        {"mode change",
         [](TForm1& f) {
             f.ComboBox2->setCurrentIndex(1);
             emit f.ComboBox2->activated(1);
         },
         QStringLiteral("启动"), QStringLiteral("已切换到 TCP Server 模式。已停止重连。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.ComboBox2->setCurrentIndex(0);
        emit form.ComboBox2->activated(0);
        statuses.clear();
        form.Button4->click();
        ASSERT_TRUE(WaitForStatus(Waiting("连接失败", 1)));
        EXPECT_EQ(form.Button4->text(), kDisconnect) << "pressing it stops the retries";
        c.act(form);
        EXPECT_FALSE(form.Reconnect->Waiting());
        EXPECT_FALSE(form.Reconnect->Retrying());
        EXPECT_EQ(form.Button4->text(), c.caption);
        EXPECT_EQ(form.StatusBar1->PanelText(0), c.status);
        EXPECT_EQ(form.Shape2->BrushColor(), clSilver);
    }
}

// Off, a refused connection shows as it always did and nothing is retried.
TEST_F(NetworkClientReconnect, OffARefusedConnectionIsNotRetried)
{
    form.SetReconnect(false);
    form.Button4->click();
    const QString refused = QStringLiteral("与服务器端的连接发生错误！（127.0.0.1:%1：连接被拒绝）").arg(port);
    ASSERT_TRUE(WaitForStatus(refused));
    EXPECT_EQ(statuses, QStringList{refused});
    EXPECT_FALSE(form.Reconnect->Waiting());
    EXPECT_EQ(form.Button4->text(), kConnect);
}

// A server that takes each connection and resets it at once is a refused
// connection: off, it shows once; on, each try waits its time (the peer counts
// one connect a try, where a client that connected again at once would make
// thousands a second). The peer needs a network namespace of the test's own.
TEST(NetworkClientReset, IsARefusedConnectionAndRetriedAfterEachWait)
{
    if (const std::string missing = NamespaceMissing({"nft", "ip"}); !missing.empty())
        GTEST_SKIP() << missing;
    EXPECT_TRUE(
        RunInChild(QStringLiteral("DISABLED_NetworkClientResetInNamespace.IsARefusedConnectionAndRetriedAfterEachWait"),
                   NamespaceLauncher()));
}

// Runs only inside the network namespace that NetworkClientReset makes.
// Disabled, so that no ordinary run lists it.
struct DISABLED_NetworkClientResetInNamespace : NetworkClientReconnect {};

TEST_F(DISABLED_NetworkClientResetInNamespace, IsARefusedConnectionAndRetriedAfterEachWait)
{
    if (!InChildRun())
        GTEST_SKIP() << "runs only in the network namespace of NetworkClientReset";
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "lo", "up"}), "");
    const struct {
        const char* name;
        bool reconnect;
        int tries; // the first and, when on, each retry before the third wait
    } cases[] = {{"reconnect off", false, 1}, {"reconnect on", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResettingPeer peer;
        ASSERT_EQ(peer.Error(), "");
        port = peer.Port();
        form.Edit2->setText(QString::number(port));
        form.SetReconnect(c.reconnect);
        statuses.clear();
        form.Button4->click();
        QStringList expected;
        if (c.reconnect) {
            expected = RefusedThenConnected(c.tries - 1);
            expected.last() = Waiting("连接失败", c.tries);
        } else {
            expected << QStringLiteral("与服务器端的连接发生错误！（127.0.0.1:%1：连接被拒绝）").arg(port);
        }
        ASSERT_TRUE(WaitForStatus(expected.last()))
            << statuses.join(u'\n').toStdString() << "\nconnects seen: " << peer.Connects();
        QTest::qWait(1000); // time for connects that must not come, well before the next try
        EXPECT_EQ(statuses, expected);
        EXPECT_EQ(peer.Connects(), c.tries);
        if (c.reconnect)
            form.Button4->click(); // the retries stop
        EXPECT_EQ(form.Button4->text(), kConnect);
    }
}

// The check box shows in the workbench alone; it, the menu item and the file
// hold the same choice.
TEST_F(NetworkClientReconnect, TheCheckBoxTheMenuItemAndTheFileAgree)
{
    form.show();
    EXPECT_TRUE(form.chk_Reconnect->isHidden()) << "not in the original layout";
    EXPECT_TRUE(form.chk_Reconnect->isChecked()) << "read from the preferences";
    form.ShowLayout(WindowLayout::Workbench);
    EXPECT_TRUE(form.chk_Reconnect->isVisible());
    form.chk_Reconnect->click();
    EXPECT_FALSE(form.Reconnect->Enabled());
    EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).value("network/reconnect").toString(),
              QStringLiteral("false"));
    form.ShowLayout(WindowLayout::Original);
    EXPECT_TRUE(form.chk_Reconnect->isHidden()) << "gone again with the workbench";

    QMenu menu;
    form.AddReconnectItem(menu);
    QAction* item = menu.actions().value(0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("断线重连"));
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(form.Reconnect->Enabled());
    EXPECT_TRUE(form.chk_Reconnect->isChecked());
    EXPECT_TRUE(Preferences().Reconnect()) << "written at once";
}

} // namespace
