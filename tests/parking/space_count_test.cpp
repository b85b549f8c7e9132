#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "session/traffic_log.h"
#include "network/server_socket.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "tests/common/traffic_lines.h"
#include "tests/parking/parking_window.h"

namespace {

using ParkingSendSpaceCount = ParkingWindowTest;

// Each run shows occupied and free and sends the same whole message to every
// display; the values run in this order on one window.
TEST_F(ParkingSendSpaceCount, ShowsAndSendsTheFreeCountToEveryDisplay)
{
    StartServer();
    ConnectDisplays(3);
    const struct {
        double total;
        int inside;
        double occupiedShown;
        double freeShown;
        QByteArray message;
    } runs[] = {
        {1500, 1410, 1410, 90, "/P0220090>"},   {1500.5, 1410, 1410, 90, "/P0220090>"},
        {1501.5, 1410, 1410, 92, "/P0220092>"}, {1500, 1500, 1500, 0, "/P0220000>"},
        {1500, 1501, 1501, 0, "/P0220000>"},    {1500, 0, 0, 1500, "/P02201500>"},
        {1000, 995, 995, 5, "/P0220005>"},      {1000, 1, 1, 999, "/P0220999>"},
        {10000, 0, 0, 10000, "/P022010000>"},   {0, 0, 0, 0, "/P0220000>"},
    };
    int lastInside = 1410;
    for (const auto& run : runs) {
        if (run.inside != lastInside)
            SetVehiclesInside(run.inside);
        lastInside = run.inside;
        form_.DBNumberEditEh1->SetValue(run.total);
        SendAndWait(form_);
        EXPECT_EQ(form_.DBNumberEditEh2->Value(), run.occupiedShown) << run.total << " " << run.inside;
        EXPECT_EQ(form_.DBNumberEditEh3->Value(), run.freeShown) << run.total << " " << run.inside;
        EXPECT_EQ(form_.DBNumberEditEh2->text(), QString::number(run.occupiedShown));
        EXPECT_EQ(form_.DBNumberEditEh3->text(), QString::number(run.freeShown));
        for (auto& display : displays_)
            EXPECT_EQ(display->Read(run.message.size()), run.message) << run.total << " " << run.inside;
    }
    for (const QByteArray& received : StopAndCollect())
        EXPECT_TRUE(received.isEmpty()) << received.toStdString(); // nothing but the messages above
}

// With the greeting on, a display that connects after a good count gets the
// figure at once; without it (the default) it waits for the next run. A
// display connected before gets nothing more, and one just greeted is left
// out of a run that would send it the same figure again.
TEST_F(ParkingSendSpaceCount, AGreetedDisplayGetsTheLastFigureAtOnce)
{
    StartServer();
    ConnectDisplays(1);
    SendAndWait(form_); // 1500 - 1410
    EXPECT_EQ(displays_[0]->Read(10), "/P0220090>");

    ConnectDisplays(1); // not greeted: nothing until the next run
    form_.Broadcast->GreetNewDisplays = true;
    ConnectDisplays(1);
    EXPECT_EQ(displays_[2]->Read(10), "/P0220090>");
    SendAndWait(form_); // within a second of the greeting
    ConnectDisplays(1);
    EXPECT_EQ(displays_[3]->Read(10), "/P0220090>");
    SetVehiclesInside(1400);
    SendAndWait(form_); // another figure: it goes to the one just greeted too
    EXPECT_EQ(StopAndCollect(),
              (std::vector<QByteArray>{"/P0220090>/P0220100>", "/P0220090>/P0220100>", "/P0220100>", "/P0220100>"}));
}

// A file sent to the server's clients is never split by a display's message:
// a run while the file goes keeps its message until the file is through, and
// the status bar says so.
TEST_F(ParkingSendSpaceCount, AMessageWaitsForAFileGoingToTheClients)
{
    StartServer();
    ConnectDisplays(1);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("firmware.bin"));
    QByteArray file(qsizetype{32} * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char('a' + i % 26);
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(file), file.size());
    }
    form_.StartFileSend(Side::Network, path);
    ASSERT_TRUE(form_.FileSending());
    SendAndWait(form_); // the display reads nothing meanwhile: the file cannot be through
    ASSERT_TRUE(form_.FileSending());
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("正在向客户端发送文件，车位信息在文件发完后发送。"));
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 90) << "the count itself is shown at once";

    const QByteArray received = displays_[0]->Read(file.size() + 10);
    ASSERT_EQ(received.size(), file.size() + 10);
    EXPECT_TRUE(received.first(file.size()) == file) << "the message landed among the file's bytes";
    EXPECT_EQ(received.last(10), "/P0220090>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_.FileSending(); }));
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("文件 firmware.bin 已发送，共 33554432 字节"));
    SendAndWait(form_); // no file: at once
    EXPECT_EQ(displays_[0]->Read(10), "/P0220090>");
}

// Each message goes to the traffic log once per display, with the display's
// address and port.
TEST_F(ParkingSendSpaceCount, EachMessageGoesToTheTrafficLogOncePerDisplay)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    TrafficLog log(path);
    form_.SetTrafficLog(&log);
    StartServer();
    ConnectDisplays(2);
    SetVehiclesInside(1410);
    form_.DBNumberEditEh1->SetValue(1500);
    SendAndWait(form_);
    for (auto& display : displays_)
        EXPECT_EQ(display->Read(10), "/P0220090>");
    log.Finish();
    std::vector<TrafficLine> expected;
    expected.reserve(2);
    for (int i = 0; i < 2; ++i)
        expected.push_back({QStringLiteral("TX"), QStringLiteral("broadcast"),
                            form_.ServerSocket1->ConnectionAt(i)->PeerEndpoint(), "/P0220090>"});
    EXPECT_EQ(ReadTrafficLines(path), expected);
}

// With 显示发送 ticked, the network receive box shows the operator's sends to
// the displays, never the broadcast's messages to them.
TEST_F(ParkingSendSpaceCount, TheMessagesAreNeverShownAsTheOperatorsSends)
{
    form_.TcpOptions.Echo->setChecked(true);
    StartServer();
    ConnectDisplays(1);
    SendAndWait(form_);
    EXPECT_EQ(displays_[0]->Read(10), "/P0220090>");
    form_.Memo4->setPlainText(QStringLiteral("hello"));
    form_.Button3->click();
    EXPECT_EQ(displays_[0]->Read(5), "hello");
    EXPECT_EQ(form_.Memo3->toPlainText(), QStringLiteral("→ hello\n"));
}

// An emptied total, or one beyond the 32-bit range, ends the run before the
// count: nothing shown, nothing sent.
TEST_F(ParkingSendSpaceCount, UnusableTotalChangesNothingAndSendsNothing)
{
    StartServer();
    ConnectDisplays(2);
    form_.DBNumberEditEh2->SetValue(7);
    form_.DBNumberEditEh3->SetValue(8);
    for (const QString& total :
         {QString(), QStringLiteral("2147483648"), QStringLiteral("2147483647.5"), QStringLiteral("1e10"),
          QStringLiteral("-2147483649")}) {
        form_.DBNumberEditEh1->setText(total);
        SendAndWait(form_);
        EXPECT_EQ(form_.DBNumberEditEh2->Value(), 7) << total.toStdString();
        EXPECT_EQ(form_.DBNumberEditEh3->Value(), 8) << total.toStdString();
    }
    form_.DBNumberEditEh1->setText(QStringLiteral("2147483647"));
    SendAndWait(form_);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 2147483647.0 - 1410);
    for (const QByteArray& received : StopAndCollect())
        EXPECT_EQ(received, "/P02202147482237>");
}

// A count that cannot be had sends no invented number: the status bar says
// so, the fields keep their values, and the next good run clears the text.
TEST_F(ParkingSendSpaceCount, FailedCountIsReportedAndNothingIsSent)
{
    StartServer();
    ConnectDisplays(3);
    SendAndWait(form_);
    form_.StatusBar1->SetPanelText(0, QStringLiteral("已经监听到客户端 127.0.0.1"));

    db_.Exec({QStringLiteral("DROP TABLE TC_Inoutls")});
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 90);
    SendAndWait(form_); // tries again, fails again
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));

    SetVehiclesInside(1000);
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QString());
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 500);

    // A text that replaced the failure note stays.
    db_.Exec({QStringLiteral("DROP TABLE TC_Inoutls")});
    SendAndWait(form_);
    form_.StatusBar1->SetPanelText(0, QStringLiteral("服务器断开与客户端连接。"));
    SetVehiclesInside(1499);
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("服务器断开与客户端连接。"));

    for (const QByteArray& received : StopAndCollect())
        EXPECT_EQ(received, "/P0220090>/P0220500>/P0220001>");
}

// Connecting fails: the same report, and the connection is tried again at the next run.
TEST_F(ParkingSendSpaceCount, UnreachableDatabaseIsTriedAgainAtEachRun)
{
    QTemporaryDir dir;
    const QString later = dir.filePath(QStringLiteral("later/carpark.db"));
    form_.Conn->SetConnectionString(QStringLiteral("Driver=SQLite3;Database=") + later);
    StartServer();
    ConnectDisplays(1);
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
    EXPECT_TRUE(form_.DBNumberEditEh2->text().isEmpty());

    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("later"))));
    ASSERT_TRUE(ExecOn(QStringLiteral("Driver=SQLite3;Database=") + later, CarParkTables(1495, 0)).isEmpty());
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QString());
    EXPECT_EQ(StopAndCollect(), std::vector<QByteArray>{"/P0220005>"});
}

// A server that accepts and never answers costs a run one connect attempt
// (one login time-out of a frozen window), not one per statement.
TEST_F(ParkingSendSpaceCount, HungDatabaseIsTriedOncePerRun)
{
    QTcpServer hung; // the kernel accepts; nothing ever answers
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost, 0));
    form_.Conn->SetConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=qelvo_Auto;User ID=sa;Password=x")
            .arg(hung.serverPort()));
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
    int attempts = 0; // the event loop turned during the run, so some may be waiting already
    do {
        while (hung.nextPendingConnection())
            ++attempts;
    } while (hung.waitForNewConnection(200));
    EXPECT_EQ(attempts, 1);
}

// With no display connected, or the server stopped, a run still counts and shows.
TEST_F(ParkingSendSpaceCount, WithoutDisplaysTheRunStillShows)
{
    SendAndWait(form_);
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 90);
    StartServer();
    SetVehiclesInside(1400);
    SendAndWait(form_);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 100);
    EXPECT_EQ(form_.Label25->text(), QStringLiteral("Label25"));
    EXPECT_FALSE(form_.Timer1->isActive());
}

// A display that resets its connection or stops reading does not cost the
// others a message or a byte.
TEST_F(ParkingSendSpaceCount, AFailingDisplayDoesNotDisturbTheOthers)
{
    StartServer();
    ConnectDisplays(4);
    SendAndWait(form_);
    for (auto& display : displays_)
        ASSERT_EQ(display->Read(10), "/P0220090>");

    displays_[1]->Reset(); // and display 0 stops reading from here on
    displays_.erase(displays_.begin() + 1);
    for (int run = 0; run < 20; ++run) {
        SendAndWait(form_);
        QTest::qWait(5);
    }
    for (size_t i : {1, 2})
        EXPECT_EQ(displays_[i]->Read(200), QByteArray("/P0220090>").repeated(20));
    EXPECT_EQ(form_.ServerSocket1->ConnectionCount(), 3);

    SendAndWait(form_);
    const std::vector<QByteArray> received = StopAndCollect();
    EXPECT_EQ(received[0], QByteArray("/P0220090>").repeated(21));
    EXPECT_EQ(received[1], "/P0220090>");
    EXPECT_EQ(received[2], "/P0220090>");
}

} // namespace
