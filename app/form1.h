#pragma once
// The main window of TCP-COM.
//
// The window is the view of two sessions (session/): the serial session under
// the serial panel and the network session under the top row and the pages.
// Its handlers turn clicks into session calls, and what the sessions report
// into texts, lamps and captions.
//
// How its areas map to the source folders:
//   top row (Edit1, Edit2, ComboBox2, Button4, Shape2) and the socket events,
//   FormClose, the send page and the network receive handlers -> network/
//   serial panel (Panel1 and its children, Comm1)              -> serial/serial_panel.cpp
//   parking page (TabSheet1, Timer1, Conn, the broadcast), FormCreate -> parking/
//   receive boxes (AppendReceived, Button5Click)               -> app/received_display
//   a receive box following its end, "▼ 有新数据"               -> app/receive_follow
//   the receive boxes' limit and context menu                  -> app/receive_boxes.cpp
//   the traffic log's hooks and the byte counters              -> app/traffic.cpp
//   time stamps, 显示发送, line endings, 定时发送, 转义, checksums
//   and Ctrl+Enter of each side                                -> app/side_options.cpp
//   the send boxes' history (Ctrl+Up, Ctrl+Down)               -> app/send_history
//   the client's reconnecting ("断线重连")                      -> network/client_reconnect.cpp
//   sending a file (the buttons, the menu items, the progress) -> app/file_sending.cpp
//   the find bar of the receive boxes                          -> app/find_bar
//   the two layouts and the choice between them                -> app/layout_choice.cpp,
//                                                                 app/workbench_layout
//   the displays page and dialog                               -> app/displays_page.cpp,
//                                                                 app/display_list
//   the automation panel (reply rules, commands, sequences)    -> app/automation_window.cpp,
//                                                                 app/automation_panel
// This file declares every control and handler; form1.cpp builds the controls
// with their geometry and tab order and wires the controls' events.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "session/byte_counters.h"
#include "app/circle_shape.h"
#include "app/number_box.h"
#include "app/status_bar.h"
#include "session/traffic_tap.h"

// The components, made in form1.cpp: include a component's header to use it.
class SpaceBroadcast;
class DisplayList;
class AutomationPanel;
struct SavedCommand;
struct Result;
class DisplayTable;
class FileSend;
class FindBar;
class TADOConnection;
class TClientSocket;
class TComm;
class NetworkSession;
class SerialSession;
class TCustomWinSocket;
class TIdUDPServer;
class TServerSocket;
class TrafficLog;
class Preferences;
class QDialog;
class QMenu;
class RepeatedSend;
class ReconnectSchedule;
class SendHistory;
struct SendForm;
class WorkbenchLayout;
enum TErrorEvent : int;
enum class WindowLayout;

// The options of one side's boxes: shown beside them in the workbench, hidden
// in the original layout, where the boxes' context menus reach them.
struct SideControls {
    QCheckBox* Stamps;      // "时间戳": stamps in the receive box
    QCheckBox* Echo;        // "显示发送": the side's sends shown in its receive box too
    QComboBox* LineEnding;  // appended to each send
    QCheckBox* Repeat;      // "定时发送"
    QSpinBox* RepeatMs;     // its interval
    RepeatedSend* Repeater; // sends while Repeat is ticked
    QCheckBox* Escapes;     // "转义": escapes (\r, \n, \t, \xNN, \\) in a text send
    QComboBox* Checksum;    // appended to each send, before the line ending
    SendHistory* History;   // the send box's sends, back with Ctrl+Up and Ctrl+Down
};

// The serial line's settings beside ComboBox3 in the workbench; the choices
// hold in both layouts.
struct LineControls {
    QComboBox* DataBits; // 5..8
    QComboBox* Parity;
    QComboBox* StopBits;
    QComboBox* Flow;
    QCheckBox* Dtr; // act at once on an open port
    QCheckBox* Rts;
    QCheckBox* Reopen;  // "自动重连"
    QLabel* Lamps[4];   // CTS, DSR, DCD, RI; grey when the device cannot tell
    QTimer* LampTimer;  // reads the lamps while the port is open
};

class TForm1 : public QWidget {
public:
    TForm1();
    ~TForm1() override;

    // Top row
    TShape* Shape2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button4;
    TStatusBar* StatusBar1;
    QComboBox* ComboBox2;
    QLabel* lbl_Address; // before Edit1 in the workbench: "远程地址" or "本地地址" by mode

    // Serial panel
    QFrame* Panel1;
    QComboBox* ComboBox3;
    QPushButton* Button1;
    QComboBox* ComboBox1;
    TShape* Shape1;
    QGroupBox* GroupBox1;
    QPlainTextEdit* Memo1;
    QPushButton* Button5;
    QCheckBox* chk_ComHex;
    QGroupBox* GroupBox2;
    QPlainTextEdit* Memo2;
    QPushButton* Button2;
    // "十六进制发送" for Memo2: beside it in the workbench, in its context
    // menu in the original layout.
    QCheckBox* chk_ComHexSend;

    // Pages
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QGroupBox* GroupBox3;
    QPlainTextEdit* Memo3;
    QPushButton* Button6;
    QCheckBox* chk_TcpHex;
    QWidget* TabSheet3;
    QGroupBox* GroupBox4;
    QPlainTextEdit* Memo4;
    QPushButton* Button3;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLabel* lbl_SendTo; // "发往" before Edit3 in the workbench, shown with it
    QCheckBox* CheckBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TNumberBox* DBNumberEditEh1;
    TNumberBox* DBNumberEditEh2;
    TNumberBox* DBNumberEditEh3;
    QPushButton* Button7;
    QLabel* Label25;

    // Non-visual components
    QTimer* Timer1;
    // -- sessions --
    TrafficTap Tap; // every batch either session sends or receives
    NetworkSession* Network;
    SerialSession* Serial;
    // -- end sessions --
    // -- network components: the network session's --
    TClientSocket* ClientSocket1;
    TServerSocket* ServerSocket1;
    TIdUDPServer* IdUDPServer1;
    ReconnectSchedule* Reconnect; // when the client tries again
    // -- end network components --
    // -- parking components --
    std::unique_ptr<TADOConnection> Conn; // the connection string, checked at start-up
    QString SettingsFile = QStringLiteral("RegInfo.INI"); // read by FormCreate
    std::unique_ptr<SpaceBroadcast> Broadcast; // Timer1, the countdown and the runs
    std::optional<int> Countdown; // its last digit, once it has ticked
    // -- end parking components --
    // -- serial components: the serial session's --
    TComm* Comm1;
    LineControls ComLine{};
    // -- end serial components --
    TrafficLog* Traffic = nullptr; // none unless the command line names one
    SideControls ComOptions{};     // serial panel
    SideControls TcpOptions{};     // network pages

    // Handlers of the controls
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void FormClose(QObject* Sender);
    void ComboBox2Change(QObject* Sender);
    void Button5Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void Button7Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    // -- network handlers --
    void ClientSocket1Connect(QObject* Sender, TCustomWinSocket* Socket);
    void ClientSocket1Disconnect(QObject* Sender, TCustomWinSocket* Socket);
    void ClientSocket1Error(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);
    void ServerSocket1ClientConnect(QObject* Sender, TCustomWinSocket* Socket);
    void ServerSocket1ClientDisconnect(QObject* Sender, TCustomWinSocket* Socket);
    void ServerSocket1ClientError(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);
    // What the TCP client, the server's clients and UDP received, in Memo3.
    void ShowNetworkReceived(const TrafficBatch& batch);
    // The mode's own words and choices: lbl_Address's text, and 断线重连,
    // which only the TCP client uses. Runs whenever ComboBox2's item changes.
    void ShowNetworkMode();
    // Shows or hides the UDP peer's fields (Edit3, Edit4 and, in the
    // workbench, their label).
    void ShowUdpPeer(bool shown);
    // -- end network handlers --
    // -- serial handlers --
    void Comm1ReceiveData(TComm* Sender, const void* Buffer, std::uint16_t BufferLength);
    void Comm1RequestHangup(TComm* Sender);
    // The lost device came back and 自动重连 opened it.
    void Comm1Reopened(const QString& name);
    // ComboBox1 again: COM1..COM9, then the devices there are now.
    void RefreshPortList();
    // The device the chosen item opens: a listed device's path, else the
    // item's text ("COM1").
    QString ChosenPortDevice() const;
    // -- end serial handlers --
    // -- parking methods --
    void SendSpaceCount();
    // Label25 with the countdown's last digit: the digit alone in the
    // original layout ("Label25" before the first tick), "下次发送: 8 秒" in
    // the workbench (empty before the first tick).
    void ShowCountdown();
    // -- end parking methods --
    // -- receive boxes --
    // At most this many characters in each receive box unless the command line
    // says otherwise: 32 Mi.
    static constexpr qsizetype kDefaultReceiveLimit = qsizetype(32) * 1024 * 1024;
    // Sets both receive boxes' limit in characters; 0: no limit.
    void SetReceiveLimit(qsizetype characters);
    // Asks for a file and saves the box's text to it as UTF-8.
    void SaveReceivedAs(QPlainTextEdit* box);
    // -- end receive boxes --
    // -- traffic log --
    // From now on every batch sent or received goes to `log` too; it must
    // outlive the window.
    void SetTrafficLog(TrafficLog* log);
    // -- end traffic log --
    // -- side options --
    // What Button2 / Button3 send: the send box's bytes in the side's chosen
    // form. Returns why nothing went out (port closed, not connected), or
    // an empty text; a conversion error raises EConvertError.
    QString SendSerialBox();
    QString SendNetworkBox();
    // How the side's send box becomes bytes: hex or text, escapes, checksum
    // and line ending as chosen.
    SendForm ChosenSendForm(Side side) const;
    // The side's send box sent `text`: it goes into the box's history, and
    // the preferences keep it.
    void NoteSent(Side side, const QString& text);
    // Stops 定时发送 of that side, saying why in the status bar.
    void StopRepeat(Side side, const QString& reason);
    // -- end side options --
    // -- byte counters --
    // What the sessions passed, counted whether or not there is a log.
    ByteCounters& Counters = Tap.Counters;
    void ResetCounters();
    // -- end byte counters --
    // -- file send --
    // "发送文件…" beside Button2 and Button3, shown in the workbench only.
    QPushButton* SerialFileButton;
    QPushButton* NetworkFileButton;
    // Asks for a file and sends it through the side's endpoint.
    void SendFile(Side side);
    // "发送文件…" as an item of a send box's context menu.
    void AddSendFileItem(QMenu* menu, Side side);
    // Sends the file through the serial port, or through the current network
    // mode's endpoint: the client's connection, every client of the server, or
    // UDP datagrams to Edit3 and Edit4. One file at a time; the status bar
    // shows its progress and how it ended.
    void StartFileSend(Side side, const QString& path);
    void CancelFileSend();
    bool FileSending() const;
    // -- end file send --
    // -- find --
    // Opens the find bar on the box (Memo1 or Memo3); Ctrl+F does it for the
    // box that has the focus or whose page does.
    void OpenFindBar(QPlainTextEdit* box);
    FindBar* Finder = nullptr;
    // -- end find --
    // -- window layout --
    // The original layout or the workbench. Switching keeps every control with
    // its text, selection and state; only places and sizes change.
    WindowLayout Layout() const;
    void ShowLayout(WindowLayout layout);
    // The window writes its layout choices and the workbench's place there;
    // they must outlive the window.
    void SetPreferences(Preferences* preferences);
    // Until the workbench is first shown, the original layout's second status
    // panel says how to reach it.
    void OfferWorkbench();
    // -- end window layout --
    // -- client reconnect --
    // "断线重连": shown in the workbench's network row only.
    QCheckBox* chk_Reconnect;
    // Turns retrying the client's lost connections on or off: the schedule,
    // the check box and the preferences follow.
    void SetReconnect(bool on);
    // "断线重连" as a checkable item of a context menu.
    void AddReconnectItem(QMenu& menu);
    // -- end client reconnect --
    // -- displays --
    // The server's displays, listed by the workbench's page "显示屏" and by
    // the dialog the status bar's menu opens in the original layout.
    DisplayTable* Displays = nullptr;
    DisplayList* DisplaysPage = nullptr;
    QPointer<QDialog> DisplaysDialog;
    // The page's tab shows in the workbench only; showing it closes the dialog.
    void ShowDisplaysPage(bool shown);
    void ShowDisplaysDialog();
    // -- end displays --
    // -- automation --
    // The reply rules, saved commands and sequences. In the workbench the
    // panel stands beside the pages while it is chosen there; the original
    // layout shows it in a dialog. Entering the workbench closes the dialog
    // and shows its panel there.
    AutomationPanel* Automation = nullptr;
    QPointer<QDialog> AutomationDialog;
    void ShowAutomationPanel(bool shown);
    bool AutomationPanelShown() const { return AutomationShown; }
    void ShowAutomationDialog();
    // "自动应答与命令" as an item of a context menu: checkable in the
    // workbench, where it shows or hides the panel; the dialog otherwise.
    void AddAutomationItem(QMenu& menu);
    // -- end automation --

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void WireControls();
    // -- component wiring, one per subsystem --
    void WireNetwork();
    void WireReconnect();
    void RetryClientLater(const QString& what); // a try after the next wait, when reconnecting
    void RetryClient(int attempt);
    bool StopReconnecting(); // whether retries were running
    void WireSerial();
    void ClosePortShown(); // closes Comm1 and shows the panel closed
    void PortOpened();     // shows the panel open
    // After `opened` in the status bar, the settings the device did not take, if any.
    void ShowRefusedSettings(const QString& opened);
    void WirePortList();
    void CreateLineControls();
    void WireLineControls();
    void ApplyLine();       // the chosen line settings to Comm1
    void ApplyLinePreferences();
    void SaveLine();
    void ShowLamps();
    void WireParking();
    void WireReceiveBoxes();
    void CreateSideOptions();
    void WireSideOptions();
    void ApplySideOptions(); // from the preferences
    void SaveSideOptions(Side side, bool withInterval = false);
    void AddSideOptionsToMenu(QMenu* menu, QPlainTextEdit* box);
    SideControls& OptionsOf(Side side);
    const SideControls& OptionsOf(Side side) const;
    void WireTraffic(); // what the sessions pass, shown
    void ShowTraffic(const TrafficBatch& batch);
    void WireFileSend();
    void WireFind();
    void WireDisplays();
    // A batch sent to one of the server's displays, by the operator or the broadcast.
    void NoteDisplaySend(const TrafficBatch& batch);
    // A batch the operator sent, in the side's receive box when 显示发送 is
    // ticked there; the broadcast's messages are not the operator's.
    void EchoSent(const TrafficBatch& batch);
    // -- end component wiring --
    // -- window layout --
    void WireLayoutChoice(); // the status bar's context menu and Ctrl+Shift+L
    void ChooseLayout(WindowLayout layout); // shows it and remembers the choice
    void RememberWorkbenchPlace();
    void WidenWorkbench(); // as wide as what it shows wants, where its screen has room
    std::unique_ptr<WorkbenchLayout> Workbench;
    Preferences* Prefs = nullptr;
    // -- end window layout --
    // -- byte counters --
    void ShowCounters(); // in the status bar's second panel, in the workbench
    bool WorkbenchOffered = false;
    QTimer* CountersDue = nullptr; // shows them at most a few times a second
    // -- end byte counters --
    // -- file send --
    QPointer<FileSend> Sending; // the send under way
    // -- end file send --
    // -- automation --
    void WireAutomation();
    void ToggleAutomation();                         // the panel in the workbench, the dialog in the original layout
    Result SendCommand(const SavedCommand& command); // through the command's side
    bool AutomationShown = false;                    // the workbench's choice
    // -- end automation --
};
