#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "app/form1.h"
#include "network/server_socket.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "tests/parking/parking_window.h"
#include "tests/parking/test_databases.h"

namespace {

// The check FormCreate starts answers on the count's thread; a second check,
// asked for after it, answers after it.
void WaitForTheCheck(TForm1& form)
{
    bool answered = false;
    form.Broadcast->CheckDatabase(QString(), [&](bool) { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
}

// Runs FormCreate with a folder of its own as the current directory, holding
// RegInfo.INI with the given bytes (no file when `content` is empty), and a
// database file carpark.db with the car park's tables.
class ParkingFormCreate : public testing::Test {
protected:
    ParkingFormCreate() : previous_(QDir::currentPath())
    {
        ExecOn(QStringLiteral("Driver=SQLite3;Database=") + dir_.filePath(QStringLiteral("carpark.db")),
               CarParkTables(1410, 20));
        QDir::setCurrent(dir_.path());
    }
    ~ParkingFormCreate() override { QDir::setCurrent(previous_); }

    void Create(const std::optional<QByteArray>& content)
    {
        if (content) {
            QFile file(dir_.filePath(QStringLiteral("RegInfo.INI")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*content);
        }
        form_.FormCreate(&form_);
        WaitForTheCheck(form_);
    }

    void ExpectDesignState()
    {
        EXPECT_EQ(form_.ComboBox2->currentIndex(), 0);
        EXPECT_EQ(form_.Button4->text(), QStringLiteral("连接"));
        EXPECT_FALSE(form_.Conn->Connected());
        EXPECT_EQ(form_.StatusBar1->PanelText(0), QString());
    }

    QTemporaryDir dir_;
    QString previous_;
    TForm1 form_;
};

TEST_F(ParkingFormCreate, ReachableDatabaseOpensInServerModeReadyToStart)
{
    Create("Driver=SQLite3;Database=carpark.db\r\nignored second line\r\n");
    EXPECT_EQ(form_.ComboBox2->currentIndex(), 1);
    EXPECT_EQ(form_.Button4->text(), QStringLiteral("启动"));
    EXPECT_EQ(form_.Conn->ConnectionString(), QStringLiteral("Driver=SQLite3;Database=carpark.db"));
    EXPECT_FALSE(form_.ServerSocket1->Active());
    EXPECT_FALSE(form_.Timer1->isActive());
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QString());
    // The check's connection is not kept; the counts connect on their own.
    EXPECT_FALSE(form_.Conn->Connected());
    SendAndWait(form_);
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
}

TEST_F(ParkingFormCreate, NoFileKeepsTheBuiltInStringAndTheDesignState)
{
    Create(std::nullopt);
    ExpectDesignState();
    EXPECT_EQ(form_.Conn->ConnectionString(), QString::fromLatin1(TADOConnection::kBuiltInConnectionString));
    SendAndWait(form_); // the first count tries the built-in SQL Server, which is not here
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
}

TEST_F(ParkingFormCreate, FailedConnectKeepsTheLineAndTheDesignState)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QByteArray silentServer = "Provider=SQLOLEDB.1;Data Source=127.0.0.1,"
                                    + QByteArray::number(silent.serverPort())
                                    + ";Initial Catalog=qelvo_Auto;User ID=sa;Password=x";
    const struct {
        QByteArray content;
        QByteArray line;
    } files[] = {
        {"", ""},
        {"\r\nDriver=SQLite3;Database=carpark.db\r\n", ""},
        {"Driver=SQLite3;Database=missing-folder/carpark.db", "Driver=SQLite3;Database=missing-folder/carpark.db"},
        {"\x1a" "Driver=SQLite3;Database=carpark.db", ""},
        {silentServer + "\r\n", silentServer},
    };
    for (const auto& file : files) {
        TForm1 form;
        QFile settings(dir_.filePath(QStringLiteral("RegInfo.INI")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(file.content);
        settings.close();
        form.FormCreate(&form);
        WaitForTheCheck(form);
        EXPECT_EQ(form.ComboBox2->currentIndex(), 0) << file.line.toStdString();
        EXPECT_EQ(form.Button4->text(), QStringLiteral("连接"));
        EXPECT_FALSE(form.Conn->Connected());
        EXPECT_EQ(form.Conn->ConnectionString().toStdString(), file.line.toStdString());
    }
}

// The window does not wait for the database: FormCreate returns while the
// check still waits for a server that never answers.
TEST_F(ParkingFormCreate, ASilentServerHoldsOnlyTheCheckNotTheWindow)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QFile settings(dir_.filePath(QStringLiteral("RegInfo.INI")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Provider=SQLOLEDB.1;Data Source=127.0.0.1," + QByteArray::number(silent.serverPort())
                   + ";Initial Catalog=qelvo_Auto;User ID=sa;Password=x\r\n");
    settings.close();
    form_.FormCreate(&form_);
    ASSERT_TRUE(silent.waitForNewConnection(20000));
    // The check's connection is still open: had FormCreate waited for it, the
    // login time-out would have closed it by now.
    const int check = int(silent.nextPendingConnection()->socketDescriptor());
    char bytes[4096];
    ssize_t got = 0;
    while ((got = ::recv(check, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
    }
    EXPECT_EQ(got, -1) << "the check's connection was closed before FormCreate returned";
    ExpectDesignState();
    WaitForTheCheck(form_);
    ExpectDesignState();
}

// A mode the operator chose before the answer came is kept.
TEST_F(ParkingFormCreate, TheOperatorsChoiceBeforeTheAnswerWins)
{
    QFile settings(dir_.filePath(QStringLiteral("RegInfo.INI")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Driver=SQLite3;Database=carpark.db\r\n");
    settings.close();
    form_.FormCreate(&form_); // its answer waits for the event loop
    form_.ComboBox2->setCurrentIndex(2);
    form_.ComboBox2Change(form_.ComboBox2);
    WaitForTheCheck(form_);
    EXPECT_EQ(form_.ComboBox2->currentIndex(), 2);
    EXPECT_EQ(form_.Button4->text(), QStringLiteral("连接"));
}

TEST_F(ParkingFormCreate, WrongPasswordAppearsNowhereOnScreen)
{
    const QString server = PostgresSchema::ServerConnectionString();
    if (server.isEmpty())
        GTEST_SKIP() << kNoPostgres;
    const QString password = QStringLiteral("Not-the-pa55word-77");
    Create((server + QStringLiteral(";Pwd=") + password).toUtf8());
    ExpectDesignState();
    SendAndWait(form_);
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
    for (const QString& text : ScreenTexts(form_))
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
}

TEST_F(ParkingFormCreate, PostgresDatabaseOpensInServerMode)
{
    auto db = MakeDatabase(DatabaseKind::Postgres);
    if (!db)
        GTEST_SKIP() << kNoPostgres;
    db->Exec(CarParkTables(3, 4));
    Create(db->ConnectionString().toUtf8());
    EXPECT_EQ(form_.Button4->text(), QStringLiteral("启动"));
    SendAndWait(form_);
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 3);
    EXPECT_EQ(form_.DBNumberEditEh3->Value(), 1497);
}

} // namespace
