/*
 * Drives the real form through its own controls and handlers while RawPeer sockets take what it
 * broadcasts. The constructor points the form at the SQLite tables; a test then starts the server,
 * connects displays, triggers runs and finally collects the bytes. Displays need a started server,
 * since they connect to the port it was given.
 */
#include "tests/parking/parking_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "network/server_socket.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"

ParkingWindowTest::ParkingWindowTest()
{
    form_.Edit1->setText(QStringLiteral("127.0.0.1"));
    form_.Edit3->setText(QStringLiteral("127.0.0.1"));
    form_.Edit2->setText(QStringLiteral("0"));
    db_.Exec(CarParkTables(1410, 30));
    form_.Conn->SetConnectionString(db_.ConnectionString());
}

void ParkingWindowTest::StartServer()
{
    form_.ComboBox2->setCurrentIndex(1);
    form_.ComboBox2Change(form_.ComboBox2);
    // The same button starts and stops the server, so its caption is checked before the click; on
    // a running server the click would stop it.
    ASSERT_EQ(form_.Button4->text(), QStringLiteral("启动"));
    form_.Button4Click(form_.Button4);
    ASSERT_TRUE(form_.ServerSocket1->Active());
    form_.Timer1->stop();
}

void ParkingWindowTest::ConnectDisplays(int count)
{
    // Counting from the present number lets a test connect displays in several batches.
    const int before = form_.ServerSocket1->ConnectionCount();
    for (int i = 0; i < count; ++i) {
        displays_.push_back(std::make_unique<RawPeer>(form_.ServerSocket1->LocalPort()));
        ASSERT_TRUE(displays_.back()->Connected());
    }
    // A peer can be connected while still in the system's accept queue, before the server has
    // counted it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_.ServerSocket1->ConnectionCount() == before + count; }, 20000));
}

void ParkingWindowTest::SetVehiclesInside(int inside)
{
    // Both tables go first because CarParkTables supplies them afresh.
    QStringList statements{QStringLiteral("DROP TABLE IF EXISTS TC_Inoutls"),
                           QStringLiteral("DROP TABLE IF EXISTS TC_RunSET")};
    db_.Exec(statements + CarParkTables(inside, 3));
}

std::vector<QByteArray> ParkingWindowTest::StopAndCollect()
{
    EXPECT_EQ(form_.Button4->text(), QStringLiteral("停止"));
    // The stop comes before the reads, which last until the server closes each connection. Results
    // keep the order in which the displays connected.
    form_.Button4Click(form_.Button4);
    std::vector<QByteArray> received;
    for (auto& display : displays_) {
        bool closed = false;
        received.push_back(display->ReadUntilClosed(&closed));
        EXPECT_TRUE(closed);
    }
    return received;
}

void WaitForRuns(TForm1& form)
{
    // A run lasts at most the login and the query time-outs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Broadcast->Busy(); }, 20000));
}

void SendAndWait(TForm1& form)
{
    form.Button7->click();
    WaitForRuns(form);
}

QStringList ScreenTexts(const QWidget& window)
{
    QStringList texts{window.windowTitle()}; // the status bar's panels are labels too
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
        texts << edit->text();
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QPlainTextEdit* memo : window.findChildren<QPlainTextEdit*>())
        texts << memo->toPlainText();
    // Every item counts, not just the selected one, as the operator can open the list.
    for (const QComboBox* box : window.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    return texts;
}
