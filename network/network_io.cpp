// Sending the send box's text through the endpoint of the current network
// mode, and showing what the TCP client, the server's clients and the UDP
// endpoint receive.
#include "codec/cp936_codec.h"
#include "app/form1.h"
#include "codec/hex_text.h"
#include "app/preferences.h"
#include "app/received_display.h"
#include "session/traffic_log.h"
#include "codec/str_to_int.h"
#include "network/client_socket.h"
#include "network/network_mode.h"
#include "network/server_socket.h"
#include "network/udp_server.h"

namespace {

// Every received batch goes to Memo3, whichever connection it came from; with
// time stamps on, a server's batch names its client.
void ShowReceived(TForm1& form, TCustomWinSocket* connection, QStringView channel)
{
    const QByteArray bytes = connection->ReceiveAll();
    const QString peer = connection->PeerEndpoint();
    form.LogTraffic(TrafficDirection::Received, channel, peer, bytes);
    const bool manyPeers = channel == TrafficChannel::kServer;
    AppendReceived(form.Memo3, bytes, form.chk_TcpHex->isChecked(), manyPeers ? QStringView(peer) : QStringView());
}

// Queues the bytes on the connection, and logs them when they were queued.
bool SendOn(TForm1& form, TCustomWinSocket* connection, QStringView channel, const QByteArray& bytes)
{
    if (connection->SendString(bytes) <= 0)
        return false;
    form.LogTraffic(TrafficDirection::Sent, channel, connection->PeerEndpoint(), bytes);
    return true;
}

// The bytes the send box's text stands for: with CheckBox1 ticked, the bytes
// it spells in hexadecimal (a bad token raises EConvertError); otherwise the
// text itself in code page 936. The chosen line ending follows either.
QByteArray SendBoxBytes(const TForm1& form)
{
    const QString text = form.Memo4->toPlainText();
    return (form.CheckBox1->isChecked() ? BytesFromHexText(text) : EncodeCp936(text))
           + form.ChosenLineEnding(Side::Network);
}

} // namespace

void TForm1::Button3Click(QObject*) { SendNetworkBox(); }

// The send box goes out through the current mode's endpoint: to the client's
// connection, to every client of the server in accept order, or as one UDP
// datagram to Edit3 and Edit4. With CheckBox1 ticked it sends the bytes its
// text spells in hexadecimal ("01 03 00 0A" is four bytes); unticked, the text
// as it stands ("41 42" is those five characters). A conversion error, of the
// text or of Edit4's port, raises EConvertError and nothing is sent.
QString TForm1::SendNetworkBox()
{
    switch (ComboBox2->currentIndex()) {
    case TcpClient: {
        const QByteArray bytes = SendBoxBytes(*this);
        TCustomWinSocket* connection = ClientSocket1->Socket();
        if (!connection->Connected())
            return QStringLiteral("未连接");
        if (!bytes.isEmpty() && !SendOn(*this, connection, TrafficChannel::kClient, bytes))
            return QStringLiteral("发送失败");
        return QString();
    }
    case TcpServer:
        if (const int count = ServerSocket1->ConnectionCount(); count > 0) {
            const QByteArray bytes = SendBoxBytes(*this);
            for (int i = 0; i < count; ++i)
                SendOn(*this, ServerSocket1->ConnectionAt(i), TrafficChannel::kServer, bytes);
        }
        return QString();
    case Udp: {
        if (IdUDPServer1->Bindings().empty())
            return QStringLiteral("UDP 未启动");
        const QByteArray bytes = SendBoxBytes(*this);
        const uint16_t port = PortFromText(Edit4->text());
        IdUDPServer1->SendDatagram(Edit3->text(), port, bytes);
        return QString();
    }
    default:
        return QString();
    }
}

void TForm1::ClientSocket1Read(QObject*, TCustomWinSocket* Socket) { ShowReceived(*this, Socket, TrafficChannel::kClient); }

void TForm1::ServerSocket1ClientRead(QObject*, TCustomWinSocket* Socket)
{
    ShowReceived(*this, Socket, TrafficChannel::kServer);
}

// Each datagram is one batch; with time stamps on, it names its source.
void TForm1::IdUDPServer1UDPRead(QObject*, const QByteArray& Data, const QString& Peer)
{
    LogTraffic(TrafficDirection::Received, TrafficChannel::kUdp, Peer, Data);
    AppendReceived(Memo3, Data, chk_TcpHex->isChecked(), Peer);
}
