/*
 * Builds the main window and hands its events to the handlers. The constructor takes the sockets
 * and the port from the two sessions, then creates the controls, links their tab order and
 * connects their signals, strictly in that order, because each step uses pointers the one before
 * has set. Positions are fixed pixel values relative to the parent. The wiring turns each signal
 * into a call of a member handler, and then lets each subsystem connect its own part. Closing runs
 * the close handler first, and the destructor takes down the sessions before the tap they share.
 */
#include "app/form1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "app/automation_panel.h"
#include "app/handler_guard.h"
#include "app/workbench_layout.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "session/network_session.h"
#include "session/serial_session.h"

namespace {

// The extra arguments go to W's constructor ahead of the parent, so W needs a constructor that
// takes its parent last. For example, the call for Button4 becomes QPushButton(text, this)
// followed by setGeometry(311, 17, 146, 25). The parent owns the result, so the returned pointer
// must not outlive it.
template <class W, class... Args>
W* Place(QWidget* parent, int left, int top, int width, int height, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setGeometry(left, top, width, height);
    return w;
}

QPlainTextEdit* Memo(QWidget* parent, int left, int top, int width, int height, bool scrollBar)
{
    auto* memo = Place<QPlainTextEdit>(parent, left, top, width, height);
    // Tab moves on to the next control instead of typing a tab character; without this the focus
    // chain of SetTabOrder would stop at each box.
    memo->setTabChangesFocus(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

// `selected` counts from 0 and needs the items added first. ComboBox2's signals are connected only
// later, in WireControls, so its first selection does not run ShowNetworkMode through that
// connection.
QComboBox* DropDownList(QWidget* parent, int left, int top, int width, int height, const QStringList& items,
                        int selected)
{
    auto* box = Place<QComboBox>(parent, left, top, width, height);
    box->addItems(items);
    box->setCurrentIndex(selected);
    return box;
}

// The line both send boxes start with, followed by a line break.
const QString kSampleText = QStringLiteral("http://www.example.com/\n");

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list. Tap
// has to stay declared before the sessions, and each session before the pointers taken from it;
// Broadcast likewise needs Network.
TForm1::TForm1()
    : Network(new NetworkSession(Tap, this)),
      Serial(new SerialSession(Tap, this)),
      ClientSocket1(&Network->Client()),
      ServerSocket1(&Network->Server()),
      IdUDPServer1(&Network->UdpServer()),
      Reconnect(&Network->Reconnect()),
      Conn(std::make_unique<TADOConnection>()),
      Broadcast(std::make_unique<SpaceBroadcast>(*Network)),
      Comm1(&Serial->Port())
{
    setWindowTitle(QStringLiteral("TCP-COM调试工具"));
    // CustomizeWindowHint drops the default decorations, so only those listed appear: there is no
    // maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The status bar fills the bottom of this size exactly: its top at 289 plus its height of 19
    // gives 308.
    setFixedSize(506, 308);
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    // The size is in pixels, not points, so the text keeps its proportion to the pixel geometry
    // whatever the screen's DPI.
    font.setPixelSize(12);
    setFont(font);

    CreateControls();
    SetTabOrder();
    WireControls();
}

// The automation panel and the sessions go first, while the tap they listen
// on and pass batches to is still here.
TForm1::~TForm1()
{
    // Members are destroyed before the QWidget base deletes its children, so a session left to the
    // base would outlive Tap. Deleting a child here also takes it off its parent's list, so it is
    // not deleted twice.
    delete Automation;
    delete Serial;
    delete Network;
}

void TForm1::CreateControls()
{
    Shape2 = Place<TShape>(this, 51, 19, 20, 20);
    Edit1 = Place<QLineEdit>(this, 75, 19, 89, 20, QStringLiteral("172.20.10.254"));
    Edit2 = Place<QLineEdit>(this, 174, 19, 45, 20, QStringLiteral("7799"));
    Button4 = Place<QPushButton>(this, 311, 17, 146, 25, QStringLiteral("连接"));
    StatusBar1 = Place<TStatusBar>(this, 0, 289, 506, 19);
    ComboBox2 = DropDownList(this, 227, 19, 77, 20,
                             {QStringLiteral("TCP Client"), QStringLiteral("TCP Server"), QStringLiteral("UDP ")}, 0);
    chk_Reconnect = new QCheckBox(QStringLiteral("断线重连"), this);
    ShowInWorkbenchOnly(chk_Reconnect); // the original layout has it in Memo3's context menu
    lbl_Address = new QLabel(this); // its text says what Edit1 is in the chosen mode
    ShowInWorkbenchOnly(lbl_Address);

    // The serial panel is 9 pixels wide: its controls lie outside its visible
    // area, yet they exist, work and take the focus through Tab.
    Panel1 = Place<QFrame>(this, 8, 8, 9, 505);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Shape1 = Place<TShape>(Panel1, 19, 19, 20, 20);
    // Item 5, counted from 0, is "9600".
    ComboBox3 = DropDownList(Panel1, 134, 19, 75, 20,
                             {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000",
                              "57600", "115200"},
                             5);
    Button1 = Place<QPushButton>(Panel1, 219, 17, 75, 25, QStringLiteral("打开串口"));
    ComboBox1 = DropDownList(Panel1, 49, 19, 75, 20,
                             {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}, 0);
    GroupBox1 = Place<QGroupBox>(Panel1, 10, 56, 289, 307, QStringLiteral("  接收区  "));
    Memo1 = Memo(GroupBox1, 12, 19, 265, 245, true);
    Memo1->setUndoRedoEnabled(false); // received text is never undone away
    Button5 = Place<QPushButton>(GroupBox1, 194, 271, 75, 25, QStringLiteral("清 空"));
    // Button5 and Button6 share the handler Button5Click; this number is 1 here and 2 on Button6.
    Button5->setProperty("Tag", 1);
    chk_ComHex = Place<QCheckBox>(GroupBox1, 72, 276, 105, 17, QStringLiteral("十六进制显示"));
    GroupBox2 = Place<QGroupBox>(Panel1, 10, 368, 289, 137, QStringLiteral("  发送区  "));
    Memo2 = Memo(GroupBox2, 12, 19, 265, 77, false);
    Memo2->setPlainText(kSampleText);
    Button2 = Place<QPushButton>(GroupBox2, 194, 103, 75, 25, QStringLiteral("发 送"));
    chk_ComHexSend = new QCheckBox(QStringLiteral("十六进制发送"), GroupBox2);
    ShowInWorkbenchOnly(chk_ComHexSend); // the original layout has it in Memo2's context menu

    PageControl1 = Place<QTabWidget>(this, 16, 48, 489, 249);
    // The pages are made without a parent; addTab gives them to PageControl1, which then owns
    // them.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("车位"));
    PageControl1->addTab(TabSheet2, QStringLiteral("接收区"));
    PageControl1->addTab(TabSheet3, QStringLiteral("发送区"));
    PageControl1->setCurrentIndex(0);

    Label1 = Place<QLabel>(TabSheet1, 24, 24, 48, 12, QStringLiteral("总车位数"));
    Label2 = Place<QLabel>(TabSheet1, 24, 48, 60, 12, QStringLiteral("现有车位数"));
    Label3 = Place<QLabel>(TabSheet1, 24, 72, 36, 12, QStringLiteral("空车位"));
    Label25 = Place<QLabel>(TabSheet1, 32, 168, 42, 12, QStringLiteral("Label25"));
    DBNumberEditEh1 = Place<TNumberBox>(TabSheet1, 104, 24, 121, 20);
    DBNumberEditEh1->SetValue(1500);
    DBNumberEditEh2 = Place<TNumberBox>(TabSheet1, 104, 48, 121, 20);
    DBNumberEditEh3 = Place<TNumberBox>(TabSheet1, 104, 72, 121, 20);
    Button7 = Place<QPushButton>(TabSheet1, 40, 120, 75, 25, QStringLiteral("发送车位"));

    GroupBox3 = Place<QGroupBox>(TabSheet2, 8, 2, 310, 307, QStringLiteral("  接收区  "));
    Memo3 = Memo(GroupBox3, 12, 19, 285, 245, true);
    Memo3->setUndoRedoEnabled(false);
    // At 271 inside a group box that starts at 2, this button lies below the 249 pixels of the
    // page control, as does the check box after it. Both still belong to the focus chain.
    Button6 = Place<QPushButton>(GroupBox3, 214, 271, 75, 25, QStringLiteral("清 空"));
    Button6->setProperty("Tag", 2);
    chk_TcpHex = Place<QCheckBox>(GroupBox3, 96, 276, 105, 17, QStringLiteral("十六进制显示"));

    GroupBox4 = Place<QGroupBox>(TabSheet3, 3, 20, 502, 197, QStringLiteral("  发送区  "));
    Memo4 = Memo(GroupBox4, 12, 19, 285, 62, false);
    Memo4->setPlainText(kSampleText);
    Button3 = Place<QPushButton>(GroupBox4, 214, 103, 75, 25, QStringLiteral("发 送"));
    Edit3 = Place<QLineEdit>(GroupBox4, 19, 91, 89, 20, QStringLiteral("172.20.71.2"));
    // An explicitly hidden child stays hidden when its parent is shown. These fields start hidden
    // because the first mode is TCP Client; ShowUdpPeer brings them up.
    Edit3->hide();
    Edit4 = Place<QLineEdit>(GroupBox4, 118, 91, 45, 20, QStringLiteral("9999"));
    Edit4->hide();
    lbl_SendTo = new QLabel(QStringLiteral("发往"), GroupBox4);
    lbl_SendTo->hide();
    CheckBox1 = Place<QCheckBox>(GroupBox4, 16, 112, 105, 17, QStringLiteral("十六进制发送"));

    // The timer is the broadcast's own; this pointer must be set before WireControls connects its
    // timeout.
    Timer1 = Broadcast->Timer();
    CreateSideOptions();
    CreateLineControls();
}

void TForm1::SetTabOrder()
{
    // Focus order: each parent's children in their tab positions, depth first.
    QWidget* const order[] = {Edit1,           Edit2,           Button4,         ComboBox2, ComboBox3,  Button1,
                              ComboBox1,       Memo1,           Button5,         chk_ComHex, Memo2,     Button2,
                              PageControl1,    DBNumberEditEh1, DBNumberEditEh2, DBNumberEditEh3, Button7,
                              Memo3,           Button6,         chk_TcpHex,      Memo4,     Button3,    Edit3,
                              Edit4,           CheckBox1};
    // Each call puts the second control straight after the first, so the pairs are linked from
    // front to back.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // This has to follow the loop: it slips the check box in between Button4 and ComboBox2. Run
    // earlier, the loop's own pair would put ComboBox2 directly after Button4 again.
    QWidget::setTabOrder(Button4, chk_Reconnect); // the workbench's, beside the toggle
    QWidget::setTabOrder(Memo2, chk_ComHexSend);  // the workbench's, under the send box
    for (auto* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(GroupBox1),
                    static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(GroupBox3),
                    static_cast<QWidget*>(GroupBox4), static_cast<QWidget*>(Shape1), static_cast<QWidget*>(Shape2)})
        w->setFocusPolicy(Qt::NoFocus);
}

void TForm1::WireControls()
{
    // The button is captured and passed on as Sender, so one handler can serve several buttons.
    const auto click = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                Guarded(this, [this, button, handler] { (this->*handler)(button); }));
    };
    click(Button1, &TForm1::Button1Click);
    click(Button2, &TForm1::Button2Click);
    click(Button3, &TForm1::Button3Click);
    click(Button4, &TForm1::Button4Click);
    click(Button5, &TForm1::Button5Click);
    click(Button6, &TForm1::Button5Click);
    click(Button7, &TForm1::Button7Click);
    // `activated` comes only from the user's choice, even of the same item, while
    // `currentIndexChanged` also follows a change made by code. Setting another index in code
    // therefore runs ShowNetworkMode but not ComboBox2Change.
    connect(ComboBox2, &QComboBox::activated, this, Guarded(this, [this] { ComboBox2Change(ComboBox2); }));
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { ShowNetworkMode(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded(this, [this] { Timer1Timer(Timer1); }));
    // -- component wiring calls --
    WireNetwork();
    WireSerial();
    WireParking();
    WireReceiveBoxes();
    WireSideOptions();
    WireTraffic();
    WireFileSend();
    // Finder is null until this call, and OpenFindBar uses it without a test.
    WireFind();
    WireDisplays();
    WireAutomation();
    WireLayoutChoice();
    // -- end component wiring calls --
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The trailing parentheses run the guarded handler at once, before the window's place is
    // remembered. The event is then accepted whatever the handler did, so closing cannot be
    // refused here.
    Guarded(this, [this] { FormClose(this); })();
    RememberWorkbenchPlace();
    event->accept();
}
