/*
 * Sets up an nft table named after the listener's port, with a counter and two rules on the input
 * hook, and reads the counter back by parsing nft's listing. The constructor stops at the first
 * failure and keeps its text in error_. The table's name is set before any command runs, so the
 * destructor also removes a table that was only partly set up.
 */
#include "tests/network/resetting_peer.h"

#include <QRegularExpression>

#include "tests/network/net_namespace.h"

namespace {

const QString kNft = QStringLiteral("nft");

} // namespace

ResettingPeer::ResettingPeer()
{
    // Port 0 lets the system pick a free one. If listening fails, table_ stays empty and the
    // destructor runs no command.
    if (!listener_.listen(QHostAddress::LocalHost, 0)) {
        error_ = listener_.errorString().toStdString();
        return;
    }
    const QString port = QString::number(listener_.serverPort());
    table_ = QStringLiteral("reset") + port;
    const QString table = QStringLiteral("ip ") + table_; // IPv4 alone
    for (const QString& command :
         {QStringLiteral("add table %1").arg(table), QStringLiteral("add counter %1 connects").arg(table),
          QStringLiteral("add chain %1 in { type filter hook input priority 0; }").arg(table),
          // A handshake's first packet, and its last, an ACK alone.
          QStringLiteral("add rule %1 in tcp dport %2 tcp flags & (syn | ack) == syn counter name connects")
              .arg(table, port),
          QStringLiteral("add rule %1 in tcp dport %2 tcp flags == ack reject with tcp reset").arg(table, port)}) {
        error_ = RunTool(kNft, {command});
        if (!error_.empty())
            return;
    }
}

ResettingPeer::~ResettingPeer()
{
    if (!table_.isEmpty())
        RunTool(kNft, {QStringLiteral("delete table ip ") + table_});
}

int ResettingPeer::Connects() const
{
    QByteArray listing;
    if (!RunTool(kNft, {QStringLiteral("list counter ip %1 connects").arg(table_)}, &listing).empty())
        return -1;
    const QRegularExpressionMatch packets =
        QRegularExpression(QStringLiteral("packets (\\d+)")).match(QString::fromLatin1(listing));
    return packets.hasMatch() ? packets.captured(1).toInt() : -1;
}
