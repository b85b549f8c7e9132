#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "network/server_socket.h"
#include "tests/parking/parking_window.h"

namespace {

// The demo as a newcomer starts it: the script builds the database beside
// RegInfo.INI, the window opens on it in TCP Server mode, and a display
// connected after "启动" gets the free count.
TEST(ParkingDemo, WindowOpensOnTheDemoDatabaseAndSendsItsCount)
{
    QTemporaryDir dir;
    const QString demo = QStringLiteral(TCPCOM_SOURCE_DIR "/demo");
    QProcess script;
    script.start(demo + QStringLiteral("/make_demo_db.sh"), {dir.filePath(QStringLiteral("carpark.db"))});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::copy(demo + QStringLiteral("/RegInfo.INI"), dir.filePath(QStringLiteral("RegInfo.INI"))));

    QProcess count;
    count.start(QStringLiteral("sqlite3"), {dir.filePath(QStringLiteral("carpark.db")),
                                            QStringLiteral("SELECT COUNT(*) FROM TC_Inoutls WHERE Out_time IS NULL")});
    ASSERT_TRUE(count.waitForFinished(30000));
    const int inside = count.readAllStandardOutput().trimmed().toInt();
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 1500);

    // The program runs in demo/, and RegInfo.INI names the database relative to it.
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    QDir::setCurrent(dir.path());
    TForm1 form;
    form.FormCreate(&form); // the check answers through the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ComboBox2->currentIndex() == 1; }, 20000));
    EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("TCP Server"));
    ASSERT_EQ(form.Button4->text(), QStringLiteral("启动"));

    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QStringLiteral("0"));
    form.Button4Click(form.Button4);
    EXPECT_TRUE(form.Timer1->isActive());
    form.Timer1->stop();
    RawPeer display(form.ServerSocket1->LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == 1; }, 20000));
    SendAndWait(form);
    const QByteArray expected = "/P0220" + QByteArray::number(1500 - inside).rightJustified(3, '0') + ">";
    EXPECT_EQ(display.Read(expected.size()), expected);
}

} // namespace
