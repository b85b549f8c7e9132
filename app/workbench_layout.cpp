#include "app/workbench_layout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QStyleOptionComboBox>
#include <QTabBar>

#include <algorithm>
#include <initializer_list>

#include "app/automation_panel.h"
#include "app/form1.h"

namespace {

const char* const kWorkbenchOnly = "workbenchOnly";

bool WorkbenchOnly(const QWidget* widget) { return widget->property(kWorkbenchOnly).toBool(); }
// The least height of the network's receive box in the workbench.
constexpr int kSharedReceiveBoxHeight = 120;
// The byte counters' panel has room for counts of this many digits; larger
// ones widen it.
constexpr int kCounterDigits = 10;

// The port list's item of a common USB adapter, by its by-id name with its
// tty: the port box shows it whole, and a longer one with its middle elided.
const QString kWidestPort = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB0)");

// A row of widgets; nullptr stands for a stretch.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) {
        if (w)
            row->addWidget(w);
        else
            row->addStretch();
    }
    return row;
}

// A line edit as wide as its design width, or wider when `widest` (the widest
// text it is meant to hold) needs more. Its size hint is room for 17 x's; the
// text needs room for the caret after it too, and for a rounded-up width.
int LineEditWidth(const QLineEdit* edit, int designed, const QString& widest)
{
    const QFontMetrics metrics = edit->fontMetrics();
    const int frame = edit->sizeHint().width() - metrics.horizontalAdvance(u'x') * 17;
    constexpr int caret = 2;
    return std::max(designed, frame + metrics.horizontalAdvance(widest) + caret);
}

// A drop-down list wide enough to show `widest` whole.
int ComboBoxWidth(const QComboBox* box, const QString& widest)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QFontMetrics metrics = box->fontMetrics();
    const QSize text(metrics.horizontalAdvance(widest), metrics.height());
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
}

} // namespace

void ShowInWorkbenchOnly(QWidget* widget)
{
    widget->setProperty(kWorkbenchOnly, true);
    widget->hide();
}

void WorkbenchLayout::Enter()
{
    if (Active())
        return;
    Keep(&form_);
    // The tab bar's hidden scroll buttons move when the fourth page's tab
    // comes and goes; they go back with the rest.
    for (QWidget* part : form_.PageControl1->findChild<QTabBar*>()->findChildren<QWidget*>())
        Keep(part);
    // The network's receive and send boxes stand together beside the pages
    // that remain; their own pages' tabs go.
    pageShown_ = form_.PageControl1->currentIndex();
    Keep(form_.GroupBox3); // on their pages still
    Keep(form_.GroupBox4);
    for (QWidget* page : {form_.TabSheet2, form_.TabSheet3})
        form_.PageControl1->setTabVisible(form_.PageControl1->indexOf(page), false);
    LayOut(); // keeps the place of each control it lays out
    SizeControls();
    form_.ComboBox3->setEditable(true); // an unusual rate may be typed
    form_.ShowDisplaysPage(true);
    form_.StatusBar1->SetFirstPanelGrows(true);
    form_.StatusBar1->SetSecondPanelFits(ByteCounters::TextWithDigits(kCounterDigits));
    // The window's least size is now the layout's.
    form_.setMinimumSize(0, 0);
    form_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (const Kept& k : kept_)
        if (WorkbenchOnly(k.widget))
            k.widget->show();
    for (QWidget* w : laidOut_)
        w->layout()->activate();
}

void WorkbenchLayout::Leave()
{
    if (!Active())
        return;
    for (QWidget* w : laidOut_)
        delete w->layout();
    laidOut_.clear();
    form_.ShowDisplaysPage(false);
    for (QWidget* page : {form_.TabSheet2, form_.TabSheet3})
        form_.PageControl1->setTabVisible(form_.PageControl1->indexOf(page), true);
    form_.StatusBar1->SetFirstPanelGrows(false);
    form_.ComboBox3->setEditable(false);
    form_.StatusBar1->SetSecondPanelFits(QString());
    for (const Kept& k : kept_) {
        if (WorkbenchOnly(k.widget))
            k.widget->hide();
        if (k.widget->parentWidget() != k.parent) { // a network box back on its page
            k.widget->setParent(k.parent);
            k.widget->setVisible(!k.hidden);
        }
        k.widget->setMinimumSize(k.minimum);
        k.widget->setMaximumSize(k.maximum);
        if (k.widget->isWindow())
            k.widget->resize(k.geometry.size()); // where it stands is the window's own business
        else
            k.widget->setGeometry(k.geometry);
    }
    kept_.clear();
    form_.PageControl1->setCurrentIndex(pageShown_);
}

// The network row above the pages, the serial panel at their left over the
// whole height, the status bar along the bottom. Each group box holds its text
// box over a row with its check box and button.
void WorkbenchLayout::LayOut()
{
    TForm1& f = form_;
    auto* serial = new QVBoxLayout(f.Panel1);
    serial->addLayout(Row({f.Shape1, f.ComboBox1})); // the port's name takes the panel's width
    serial->addLayout(Row({f.ComboBox3, f.Button1, nullptr}));
    const LineControls& line = f.ComLine;
    serial->addLayout(Row({line.DataBits, line.Parity, line.StopBits, line.Flow, nullptr}));
    serial->addLayout(Row({line.Dtr, line.Rts, line.Lamps[0], line.Lamps[1], line.Lamps[2], line.Lamps[3], nullptr,
                           line.Reopen}));
    serial->addWidget(f.GroupBox1, 3); // the receive box before the send box
    serial->addWidget(f.GroupBox2, 1);

    auto* window = new QGridLayout(&f);
    window->setContentsMargins(8, 8, 8, 0);
    QHBoxLayout* network =
        Row({f.Shape2, f.lbl_Address, f.Edit1, f.Edit2, f.ComboBox2, f.Button4, f.chk_Reconnect, nullptr});
    // Level with the serial panel's row, which lies inside the panel's frame.
    network->setContentsMargins(0, f.Panel1->frameWidth() + serial->contentsMargins().top(), 0, 0);
    window->addWidget(f.Panel1, 0, 0, 2, 1);
    window->addLayout(network, 0, 1);
    // As on the serial side: the receive box over the send box, and below
    // them the car park's page and the displays' as tabs.
    auto* pages = new QVBoxLayout;
    pages->addWidget(f.GroupBox3, 2);
    pages->addWidget(f.GroupBox4, 1);
    pages->addWidget(f.PageControl1, 1);
    window->addLayout(pages, 1, 1);
    // At the right, the automation panel over the whole height, at its own
    // width, while it is shown; hidden, its column takes no room.
    window->addWidget(f.Automation, 0, 2, 3, 1);
    window->addWidget(f.StatusBar1, 2, 0, 1, 2);
    window->setRowStretch(1, 1);
    window->setColumnStretch(0, 1);
    window->setColumnStretch(1, 1);

    auto* serialReceive = new QVBoxLayout(f.GroupBox1);
    serialReceive->addWidget(f.Memo1, 1);
    serialReceive->addLayout(Row({f.ComOptions.Stamps, f.ComOptions.Echo, nullptr, f.chk_ComHex, f.Button5}));
    auto* serialSend = new QVBoxLayout(f.GroupBox2);
    serialSend->addWidget(f.Memo2, 1);
    serialSend->addLayout(
        Row({f.chk_ComHexSend, f.ComOptions.LineEnding, f.ComOptions.Repeat, f.ComOptions.RepeatMs, nullptr}));
    serialSend->addLayout(Row({f.ComOptions.Escapes, f.ComOptions.Checksum, nullptr, f.SerialFileButton, f.Button2}));

    auto* parking = new QGridLayout(f.TabSheet1);
    const std::pair<QLabel*, TNumberBox*> fields[] = {
        {f.Label1, f.DBNumberEditEh1}, {f.Label2, f.DBNumberEditEh2}, {f.Label3, f.DBNumberEditEh3}};
    int row = 0;
    for (const auto& [label, box] : fields) {
        parking->addWidget(label, row, 0);
        parking->addWidget(box, row++, 1);
    }
    parking->addWidget(f.Button7, row++, 0, 1, 2, Qt::AlignLeft);
    parking->addWidget(f.Label25, row++, 0);
    parking->setRowStretch(row, 1);
    parking->setColumnStretch(2, 1);

    auto* networkReceive = new QVBoxLayout(f.GroupBox3);
    networkReceive->addWidget(f.Memo3, 1);
    networkReceive->addLayout(Row({f.TcpOptions.Stamps, f.TcpOptions.Echo, nullptr, f.chk_TcpHex, f.Button6}));

    auto* networkSend = new QGridLayout(f.GroupBox4);
    networkSend->addWidget(f.Memo4, 0, 0, 1, 5);
    networkSend->addWidget(f.lbl_SendTo, 1, 0); // these three shown while UDP runs
    networkSend->addWidget(f.Edit3, 1, 1);
    networkSend->addWidget(f.Edit4, 1, 2);
    networkSend->addWidget(f.NetworkFileButton, 1, 3, Qt::AlignRight);
    networkSend->addWidget(f.Button3, 1, 4);
    networkSend->addLayout(
        Row({f.CheckBox1, f.TcpOptions.LineEnding, f.TcpOptions.Repeat, f.TcpOptions.RepeatMs, nullptr}), 2, 0, 1, 5);
    // Below them, as the row of the send button is too narrow for them while
    // UDP shows its peer.
    networkSend->addLayout(Row({f.TcpOptions.Escapes, f.TcpOptions.Checksum, nullptr}), 3, 0, 1, 5);
    networkSend->setRowStretch(0, 1);
    networkSend->setColumnStretch(3, 1);

    laidOut_ = {&f, f.Panel1, f.GroupBox1, f.GroupBox2, f.TabSheet1, f.GroupBox3, f.GroupBox4};
    for (QWidget* w : laidOut_)
        KeepPlaces(w->layout());
}

void WorkbenchLayout::KeepPlaces(const QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            Keep(w);
        else if (const QLayout* inner = item->layout())
            KeepPlaces(inner);
    }
}

void WorkbenchLayout::Keep(QWidget* widget)
{
    if (std::none_of(kept_.begin(), kept_.end(), [widget](const Kept& k) { return k.widget == widget; }))
        kept_.push_back({widget, widget->parentWidget(), widget->isHidden(), widget->geometry(), widget->minimumSize(),
                         widget->maximumSize()});
}

QSize WorkbenchLayout::DesignedSize(const QWidget* widget) const
{
    const auto kept = std::find_if(kept_.begin(), kept_.end(), [widget](const Kept& k) { return k.widget == widget; });
    return kept->geometry.size();
}

// The text boxes are never smaller than designed; the address and port boxes
// hold the widest address and port whole, the serial port box a common
// adapter's by-id name, the circles keep their size, and the
// countdown has room for its digit before the first tick.
void WorkbenchLayout::SizeControls()
{
    TForm1& f = form_;
    for (QPlainTextEdit* memo : {f.Memo1, f.Memo2, f.Memo3, f.Memo4})
        memo->setMinimumSize(DesignedSize(memo));
    // The network's receive box shares its column with the send box and the
    // pages: less than its designed height, so the window fits a laptop's
    // screen; it takes the most of any height the window has beyond that.
    f.Memo3->setMinimumHeight(kSharedReceiveBoxHeight);
    for (TShape* shape : {f.Shape1, f.Shape2})
        shape->setFixedSize(DesignedSize(shape));
    const std::pair<QLineEdit*, QString> edits[] = {
        {f.Edit1, QStringLiteral("255.255.255.255")},
        {f.Edit2, QStringLiteral("65535")},
        {f.Edit3, QStringLiteral("255.255.255.255")},
        {f.Edit4, QStringLiteral("65535")},
        {f.DBNumberEditEh1, QStringLiteral("1000000")},
        {f.DBNumberEditEh2, QStringLiteral("1000000")},
        {f.DBNumberEditEh3, QStringLiteral("1000000")},
    };
    for (const auto& [edit, widest] : edits)
        edit->setFixedWidth(LineEditWidth(edit, DesignedSize(edit).width(), widest));
    f.ComboBox1->setMinimumWidth(ComboBoxWidth(f.ComboBox1, kWidestPort));
    f.Label25->setMinimumWidth(f.Label25->fontMetrics().horizontalAdvance(QStringLiteral("下次发送: 8 秒")));
}
