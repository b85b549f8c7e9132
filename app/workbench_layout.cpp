#include "app/workbench_layout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QTabBar>

#include <algorithm>
#include <initializer_list>

#include "app/form1.h"

namespace {

const char* const kWorkbenchOnly = "workbenchOnly";

bool WorkbenchOnly(const QWidget* widget) { return widget->property(kWorkbenchOnly).toBool(); }
// The byte counters' panel has room for counts of this many digits; larger
// ones widen it.
constexpr int kCounterDigits = 10;

// Label25's caption until the countdown's first tick writes a digit.
const QString kLabel25Caption = QStringLiteral("Label25");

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
    LayOut(); // keeps the place of each control it lays out
    SizeControls();
    form_.ComboBox3->setEditable(true); // an unusual rate may be typed
    if (form_.Label25->text() == kLabel25Caption)
        form_.Label25->clear(); // empty until the first tick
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
    form_.StatusBar1->SetFirstPanelGrows(false);
    form_.ComboBox3->setEditable(false);
    form_.StatusBar1->SetSecondPanelFits(QString());
    if (form_.Label25->text().isEmpty())
        form_.Label25->setText(kLabel25Caption);
    for (const Kept& k : kept_) {
        if (WorkbenchOnly(k.widget))
            k.widget->hide();
        k.widget->setMinimumSize(k.minimum);
        k.widget->setMaximumSize(k.maximum);
        if (k.widget->isWindow())
            k.widget->resize(k.geometry.size()); // where it stands is the window's own business
        else
            k.widget->setGeometry(k.geometry);
    }
    kept_.clear();
}

// The network row above the pages, the serial panel at their left over the
// whole height, the status bar along the bottom. Each group box holds its text
// box over a row with its check box and button.
void WorkbenchLayout::LayOut()
{
    TForm1& f = form_;
    auto* serial = new QVBoxLayout(f.Panel1);
    serial->addLayout(Row({f.Shape1, f.ComboBox1, f.ComboBox3, f.Button1, nullptr}));
    const LineControls& line = f.ComLine;
    serial->addLayout(Row({line.DataBits, line.Parity, line.StopBits, line.Flow, nullptr}));
    serial->addLayout(Row({line.Dtr, line.Rts, line.Lamps[0], line.Lamps[1], line.Lamps[2], line.Lamps[3], nullptr,
                           line.Reopen}));
    serial->addWidget(f.GroupBox1, 3); // the receive box before the send box
    serial->addWidget(f.GroupBox2, 1);

    auto* window = new QGridLayout(&f);
    window->setContentsMargins(8, 8, 8, 0);
    QHBoxLayout* network = Row({f.Shape2, f.Edit1, f.Edit2, f.ComboBox2, f.Button4, f.chk_Reconnect, nullptr});
    // Level with the serial panel's row, which lies inside the panel's frame.
    network->setContentsMargins(0, f.Panel1->frameWidth() + serial->contentsMargins().top(), 0, 0);
    window->addWidget(f.Panel1, 0, 0, 2, 1);
    window->addLayout(network, 0, 1);
    window->addWidget(f.PageControl1, 1, 1);
    window->addWidget(f.StatusBar1, 2, 0, 1, 2);
    window->setRowStretch(1, 1);
    window->setColumnStretch(0, 1);
    window->setColumnStretch(1, 1);

    auto* serialReceive = new QVBoxLayout(f.GroupBox1);
    serialReceive->addWidget(f.Memo1, 1);
    serialReceive->addLayout(Row({f.ComOptions.Stamps, nullptr, f.chk_ComHex, f.Button5}));
    auto* serialSend = new QVBoxLayout(f.GroupBox2);
    serialSend->addWidget(f.Memo2, 1);
    serialSend->addLayout(Row({f.ComOptions.LineEnding, f.ComOptions.Repeat, f.ComOptions.RepeatMs, nullptr}));
    serialSend->addLayout(Row({nullptr, f.SerialFileButton, f.Button2}));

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

    (new QVBoxLayout(f.TabSheet2))->addWidget(f.GroupBox3);
    auto* networkReceive = new QVBoxLayout(f.GroupBox3);
    networkReceive->addWidget(f.Memo3, 1);
    networkReceive->addLayout(Row({f.TcpOptions.Stamps, nullptr, f.chk_TcpHex, f.Button6}));

    (new QVBoxLayout(f.TabSheet3))->addWidget(f.GroupBox4);
    auto* networkSend = new QGridLayout(f.GroupBox4);
    networkSend->addWidget(f.Memo4, 0, 0, 1, 4);
    networkSend->addWidget(f.Edit3, 1, 0); // shown in UDP mode
    networkSend->addWidget(f.Edit4, 1, 1);
    networkSend->addWidget(f.NetworkFileButton, 1, 2, Qt::AlignRight);
    networkSend->addWidget(f.Button3, 1, 3);
    networkSend->addLayout(
        Row({f.CheckBox1, f.TcpOptions.LineEnding, f.TcpOptions.Repeat, f.TcpOptions.RepeatMs, nullptr}), 2, 0, 1, 4);
    networkSend->setRowStretch(0, 1);
    networkSend->setColumnStretch(2, 1);

    laidOut_ = {&f,          f.Panel1,    f.GroupBox1, f.GroupBox2, f.TabSheet1,
                f.TabSheet2, f.GroupBox3, f.TabSheet3, f.GroupBox4};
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
        kept_.push_back({widget, widget->geometry(), widget->minimumSize(), widget->maximumSize()});
}

QSize WorkbenchLayout::DesignedSize(const QWidget* widget) const
{
    const auto kept = std::find_if(kept_.begin(), kept_.end(), [widget](const Kept& k) { return k.widget == widget; });
    return kept->geometry.size();
}

// The text boxes are never smaller than designed; the address and port boxes
// hold the widest address and port whole, the circles keep their size, and the
// countdown has room for its digit before the first tick.
void WorkbenchLayout::SizeControls()
{
    TForm1& f = form_;
    for (QPlainTextEdit* memo : {f.Memo1, f.Memo2, f.Memo3, f.Memo4})
        memo->setMinimumSize(DesignedSize(memo));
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
    f.Label25->setMinimumWidth(f.Label25->fontMetrics().horizontalAdvance(u'0'));
}
