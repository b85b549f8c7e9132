/*
 * Builds the window with its serial port open and its TCP client connected, so that a test can
 * send from either box and read at the far end.
 */
#include "tests/app/send_peers.h"

#include <QApplication>
#include <QTest>

#include "tests/common/modal_boxes.h"

SendPeers::SendPeers()
{
    config.Link("COM1", pair.Name());
    form = std::make_unique<TForm1>();
    form->Edit1->setText(QStringLiteral("127.0.0.1"));
    form->Edit3->setText(QStringLiteral("127.0.0.1"));
    form->Edit2->setText(QString::number(peer.Port()));
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(AnswerBoxes([&] { form->Button1->click(); }).empty());
    form->Button4->click();
    EXPECT_TRUE(peer.WaitForAccepted());
    // The peer can accept before the window has handled the connection, so the button's text is
    // awaited too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Button4->text() == QStringLiteral("断开"); }, kWaitMs));
}

QByteArray SendPeers::SentFrom(const QPlainTextEdit* box, qsizetype count)
{
    // Any box but Memo2 reads from the TCP peer.
    return box == form->Memo2 ? pair.Read(count) : peer.Read(count);
}
