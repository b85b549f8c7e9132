// Sending the send box's text through the network session's current mode, and
// showing what the TCP client, the server's clients and the UDP endpoint
// receive.
#include "app/form1.h"
#include "app/received_display.h"
#include "codec/send_form.h"
#include "codec/str_to_int.h"
#include "network/server_socket.h"
#include "session/network_session.h"

void TForm1::Button3Click(QObject*) { SendNetworkBox(); }

// The send box goes out through the current mode's endpoint: to the client's
// connection, to every client of the server in accept order, or as one UDP
// datagram to Edit3 and Edit4. With CheckBox1 ticked it sends the bytes its
// text spells in hexadecimal ("01 03 00 0A" is four bytes); unticked, the text
// as it stands ("41 42" is those five characters), in code page 936. The
// side's escapes, checksum and line ending apply as chosen. A conversion
// error, of the text or of Edit4's port, raises EConvertError and nothing is
// sent. What went out goes into Memo4's history.
QString TForm1::SendNetworkBox()
{
    switch (Network->Mode()) {
    case TcpClient:
        break;
    case TcpServer:
        if (ServerSocket1->ConnectionCount() == 0)
            return QString(); // nothing to send to, nor to convert
        break;
    case Udp:
        if (!Network->UdpBound())
            return QStringLiteral("UDP 未启动");
        break;
    }
    const QString box = Memo4->toPlainText();
    const QByteArray bytes = SendFormBytes(box, ChosenSendForm(Side::Network));
    if (Network->Mode() == Udp)
        Network->SetUdpPeer(Edit3->text(), PortFromText(Edit4->text()));
    const Result sent = Network->Send(bytes);
    if (sent.Ok())
        NoteSent(Side::Network, box);
    return sent.text;
}

// Every received batch goes to Memo3, whichever connection it came from; with
// time stamps on, a server's batch and a datagram name their source.
void TForm1::ShowNetworkReceived(const TrafficBatch& batch)
{
    const bool manyPeers = batch.channel == TrafficChannel::kServer || batch.channel == TrafficChannel::kUdp;
    AppendReceived(Memo3, batch.bytes, chk_TcpHex->isChecked(), manyPeers ? batch.peer : QStringView());
}
