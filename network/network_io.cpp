// Sending the send box's text through the endpoint of the current network
// mode, and showing what the TCP client and the server's clients receive.
#include "app/cp936_codec.h"
#include "app/form1.h"
#include "app/received_display.h"
#include "app/str_to_int.h"
#include "network/network_mode.h"

namespace {

// Every received batch goes to Memo3, whichever connection it came from.
void ShowReceived(TForm1& form, TCustomWinSocket* connection)
{
    AppendReceived(form.Memo3, connection->ReceiveAll(), form.chk_TcpHex->isChecked(), TextGranularity::WholeBatch);
}

} // namespace

// The send box's text goes out as it stands (CheckBox1 is not read: a text
// such as "41 42" is sent as those characters).
void TForm1::Button3Click(QObject*)
{
    switch (ComboBox2->currentIndex()) {
    case TcpClient:
        ClientSocket1->Socket()->SendString(EncodeCp936(Memo4->toPlainText()));
        break;
    case TcpServer:
        if (const int count = ServerSocket1->ConnectionCount(); count > 0) {
            const QByteArray text = EncodeCp936(Memo4->toPlainText());
            for (int i = 0; i < count; ++i)
                ServerSocket1->ConnectionAt(i)->SendString(text);
        }
        break;
    case Udp:
        if (!IdUDPServer1->Bindings().empty()) {
            const QByteArray text = EncodeCp936(Memo4->toPlainText());
            const uint16_t port = PortFromText(Edit4->text());
            IdUDPServer1->SendDatagram(Edit3->text(), port, text);
        }
        break;
    default:
        break;
    }
}

void TForm1::ClientSocket1Read(QObject*, TCustomWinSocket* Socket) { ShowReceived(*this, Socket); }

void TForm1::ServerSocket1ClientRead(QObject*, TCustomWinSocket* Socket) { ShowReceived(*this, Socket); }
