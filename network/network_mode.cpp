// The network modes of the window's top row: mode change, the connect/start
// toggle, the socket events that drive caption, indicator and status, and the
// window's close handler; the client's retries after a lost connection.
#include "app/display_list.h"
#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "session/repeated_send.h"
#include "codec/str_to_int.h"
#include "network/client_socket.h"
#include "network/address_text.h"
#include "network/network_mode.h"
#include "network/reconnect_schedule.h"
#include "network/server_socket.h"
#include "network/socket_error_reason.h"
#include "network/udp_server.h"
#include "session/network_session.h"
#include "parking/space_broadcast.h"

namespace {

const QString kConnect = QStringLiteral("连接");
const QString kDisconnect = QStringLiteral("断开");
const QString kStart = QStringLiteral("启动");
const QString kStop = QStringLiteral("停止");

} // namespace

void TForm1::WireNetwork()
{
    const auto event = [this](void (TForm1::*handler)(QObject*, TCustomWinSocket*)) {
        return Guarded(this, [this, handler](QObject* sender, TCustomWinSocket* socket) {
            (this->*handler)(sender, socket);
        });
    };
    const auto error = [this](void (TForm1::*handler)(QObject*, TCustomWinSocket*, TErrorEvent, int&)) {
        return Guarded(this, [this, handler](QObject* sender, TCustomWinSocket* socket, TErrorEvent kind, int& code) {
            (this->*handler)(sender, socket, kind, code);
        });
    };
    // What the endpoints receive the network session takes; their coming and
    // going show here.
    ClientSocket1->OnConnect = event(&TForm1::ClientSocket1Connect);
    ClientSocket1->OnDisconnect = event(&TForm1::ClientSocket1Disconnect);
    ClientSocket1->OnError = error(&TForm1::ClientSocket1Error);
    ServerSocket1->OnClientConnect = event(&TForm1::ServerSocket1ClientConnect);
    ServerSocket1->OnClientDisconnect = event(&TForm1::ServerSocket1ClientDisconnect);
    ServerSocket1->OnClientError = error(&TForm1::ServerSocket1ClientError);
    // What the endpoints report of their own failures shows in the error box.
    const auto showError = [this](int, const QString& text) { ShowErrorBox(this, text); };
    ClientSocket1->OnEndpointError = showError;
    ServerSocket1->OnEndpointError = showError;
    IdUDPServer1->OnEndpointError = showError;
    WireReconnect();
    ShowNetworkMode();
}

// Every endpoint stops, UDP's too, and an attempt to connect still under way
// is given up; the new mode shows its idle state, so the lamp, the caption and
// the status never speak of an endpoint that is gone. Timer1 keeps its state.
void TForm1::ComboBox2Change(QObject*)
{
    const bool repeating = TcpOptions.Repeater->Running();
    const bool retrying = StopReconnecting();
    Network->StopAll();
    Button4->setText(ComboBox2->currentIndex() == TcpServer ? kStart : kConnect);
    Shape2->SetBrushColor(clSilver);
    ShowUdpPeer(false);
    StopRepeat(Side::Network, QString());
    // What stopped with the old mode follows the new mode's name.
    QString status = QStringLiteral("已切换到 %1 模式。").arg(ComboBox2->currentText().trimmed());
    if (retrying)
        status += QStringLiteral("已停止重连。");
    if (repeating)
        status += QStringLiteral("定时发送已停止。");
    StatusBar1->SetPanelText(0, status);
}

void TForm1::ShowNetworkMode()
{
    Network->SetMode(NetworkMode(ComboBox2->currentIndex()));
    const bool client = ComboBox2->currentIndex() == TcpClient;
    lbl_Address->setText(client ? QStringLiteral("远程地址") : QStringLiteral("本地地址"));
    chk_Reconnect->setEnabled(client);
}

void TForm1::ShowUdpPeer(bool shown)
{
    Edit3->setVisible(shown);
    Edit4->setVisible(shown);
    lbl_SendTo->setVisible(shown && Layout() == WindowLayout::Workbench);
}

void TForm1::Button4Click(QObject*)
{
    const QString caption = Button4->text();
    switch (Network->Mode()) {
    case TcpClient:
        if (StopReconnecting())
            return; // the toggle ends the retries
        Network->Disconnect();
        if (caption != kConnect)
            return;
        Network->Connect(HostFromText(Edit1->text()), PortFromText(Edit2->text()));
        return;
    case TcpServer:
        Network->StopListening();
        if (caption == kStart) {
            Network->Listen(PortFromText(Edit2->text()));
            StatusBar1->SetPanelText(0, QStringLiteral("服务已启动，等待连接..."));
            Broadcast->Switch(true); // a running countdown keeps its rhythm
        } else {
            Button4->setText(kStart);
            Shape2->SetBrushColor(clSilver);
            StatusBar1->SetPanelText(0, QStringLiteral("服务器已停止。"));
            Broadcast->Switch(false);
            StopRepeat(Side::Network, StatusBar1->PanelText(0));
        }
        return;
    case Udp: {
        Network->Unbind();
        if (caption == kConnect) {
            // The binding takes the address before the port is read, as it
            // always has: a port that is not a number leaves it unbound.
            TIdSocketHandle& binding = IdUDPServer1->Bindings().emplace_back();
            binding.IP = Edit1->text();
            binding.Port = PortFromText(Edit2->text());
            IdUDPServer1->SetActive(true);
            Shape2->SetBrushColor(clGreen);
            Button4->setText(kDisconnect);
            StatusBar1->SetPanelText(0, QStringLiteral("UDPServer已连接！"));
            ShowUdpPeer(true);
        } else {
            Shape2->SetBrushColor(clSilver);
            Button4->setText(kConnect);
            StatusBar1->SetPanelText(0, QStringLiteral("UDPServer已断开！"));
            ShowUdpPeer(false);
            StopRepeat(Side::Network, StatusBar1->PanelText(0));
        }
        return;
    }
    }
}

void TForm1::ClientSocket1Connect(QObject*, TCustomWinSocket* Socket)
{
    Button4->setText(kDisconnect);
    Shape2->SetBrushColor(clGreen);
    StatusBar1->SetPanelText(0, QStringLiteral("已经连接到 ") + Socket->PeerAddress());
    Reconnect->Connected();
}

void TForm1::ClientSocket1Disconnect(QObject*, TCustomWinSocket* Socket)
{
    // A failed lookup ends with this event after its error, which set up the retry.
    if (Reconnect->Waiting())
        return;
    Button4->setText(kConnect);
    Shape2->SetBrushColor(clSilver);
    // A connection that never came up (no such host) has no peer to name:
    // the error's text, which says why, stays.
    if (const QString peer = Socket->PeerAddress(); !peer.isEmpty())
        StatusBar1->SetPanelText(0, QStringLiteral("已经断开与 ") + peer + QStringLiteral(" 的连接。"));
    StopRepeat(Side::Network, StatusBar1->PanelText(0));
    RetryClientLater(QStringLiteral("连接断开"));
}

void TForm1::ClientSocket1Error(QObject*, TCustomWinSocket* Socket, TErrorEvent, int& ErrorCode)
{
    // The host, the port and the system's reason follow the original text.
    StatusBar1->SetPanelText(0, QStringLiteral("与服务器端的连接发生错误！（%1：%2）")
                                    .arg(EndpointText(ClientSocket1->Host, ClientSocket1->Port),
                                         SocketErrorReason(ErrorCode)));
    ErrorCode = 0;
    // A connection that fails while up leaves through the disconnect event.
    if (!Socket->Connected())
        RetryClientLater(QStringLiteral("连接失败"));
}

// With reconnecting on, a lost connection shows when the next try comes; the
// toggle reads "断开" meanwhile, and pressing it stops the retries.
void TForm1::RetryClientLater(const QString& what)
{
    if (!Reconnect->Lost())
        return;
    Button4->setText(kDisconnect);
    StatusBar1->SetPanelText(0, QStringLiteral("%1，%2 秒后第 %3 次重连…")
                                    .arg(what)
                                    .arg(Reconnect->DelaySeconds())
                                    .arg(Reconnect->Attempt()));
}

void TForm1::RetryClient(int attempt)
{
    StatusBar1->SetPanelText(0, QStringLiteral("正在第 %1 次重连 %2…")
                                    .arg(attempt)
                                    .arg(EndpointText(ClientSocket1->Host, ClientSocket1->Port)));
    ClientSocket1->SetActive(true);
}

bool TForm1::StopReconnecting()
{
    if (!Network->StopRetrying())
        return false;
    Button4->setText(kConnect);
    Shape2->SetBrushColor(clSilver);
    StatusBar1->SetPanelText(0, QStringLiteral("已停止重连。"));
    return true;
}

void TForm1::ServerSocket1ClientConnect(QObject*, TCustomWinSocket* Socket)
{
    Button4->setText(kStop);
    Shape2->SetBrushColor(clGreen);
    StatusBar1->SetPanelText(0, QStringLiteral("已经监听到客户端 ") + Socket->PeerAddress());
    Broadcast->DisplayConnected(Socket);
    Displays->Connected(Socket);
}

void TForm1::ServerSocket1ClientDisconnect(QObject*, TCustomWinSocket* Socket)
{
    Displays->Gone(Socket);
    // Only the last client's leaving shows.
    if (ServerSocket1->ConnectionCount() != 1)
        return;
    Button4->setText(kStart);
    Shape2->SetBrushColor(clSilver);
    StatusBar1->SetPanelText(0, QStringLiteral("服务器断开与客户端连接。"));
}

void TForm1::ServerSocket1ClientError(QObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode)
{
    StatusBar1->SetPanelText(0, QStringLiteral("客户端的连接发生错误！"));
    ErrorCode = 0;
}

void TForm1::FormClose(QObject*)
{
    Reconnect->Stop();
    Network->Disconnect();
    Network->StopListening();
}
