// Each side's options: time stamps in its receive box, 显示发送 (the side's
// sends shown there too), the line ending added to each send, 定时发送, which
// sends the send box again and again, 转义 (escapes in a text send) and the
// checksum added to each send. In the workbench they stand beside the boxes;
// in the original layout they are hidden and the boxes' context menus reach
// them. Every choice is kept in the preferences, and so is each send box's
// history. Ctrl+Enter in a send box sends it.
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>

#include <memory>
#include <optional>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "codec/line_ending.h"
#include "codec/send_form.h"
#include "app/preferences.h"
#include "app/received_display.h"
#include "app/send_history.h"
#include "session/repeated_send.h"
#include "session/traffic_log.h"
#include "app/workbench_layout.h"

namespace {

// The interval 定时发送 offers until one is chosen.
constexpr int kDefaultRepeatMs = 1000;

SideControls MakeControls(QWidget* receiveBox, QWidget* sendBox, QObject* owner)
{
    SideControls c;
    c.Stamps = new QCheckBox(QStringLiteral("时间戳"), receiveBox);
    c.Echo = new QCheckBox(QStringLiteral("显示发送"), receiveBox);
    c.LineEnding = new QComboBox(sendBox);
    for (const LineEnding ending : kLineEndings)
        c.LineEnding->addItem(LineEndingCaption(ending), int(ending));
    c.Repeat = new QCheckBox(QStringLiteral("定时发送"), sendBox);
    c.RepeatMs = new QSpinBox(sendBox);
    c.RepeatMs->setRange(RepeatedSend::kShortestMs, RepeatedSend::kLongestMs);
    c.RepeatMs->setValue(kDefaultRepeatMs);
    c.RepeatMs->setSuffix(QStringLiteral(" 毫秒"));
    c.RepeatMs->setAccelerated(true);
    c.Escapes = new QCheckBox(QStringLiteral("转义"), sendBox);
    c.Escapes->setToolTip(QStringLiteral("文本发送时 \\r \\n \\t \\xNN \\\\ 按转义发送"));
    c.Checksum = new QComboBox(sendBox);
    c.Checksum->addItem(QStringLiteral("不加校验"));
    for (const Checksum checksum : kChecksums)
        c.Checksum->addItem(ChecksumName(checksum), int(checksum));
    for (QWidget* w :
         {static_cast<QWidget*>(c.Stamps), static_cast<QWidget*>(c.Echo), static_cast<QWidget*>(c.LineEnding),
          static_cast<QWidget*>(c.Repeat), static_cast<QWidget*>(c.RepeatMs), static_cast<QWidget*>(c.Escapes),
          static_cast<QWidget*>(c.Checksum)})
        ShowInWorkbenchOnly(w);
    c.Repeater = new RepeatedSend(owner);
    return c;
}

LineEnding Chosen(const SideControls& c) { return LineEnding(c.LineEnding->currentData().toInt()); }

std::optional<Checksum> ChosenChecksum(const SideControls& c)
{
    const QVariant chosen = c.Checksum->currentData();
    return chosen.isValid() ? std::optional(Checksum(chosen.toInt())) : std::nullopt;
}

// A choice of the drop-down list as a menu of its items, the current one
// checked.
void AddChoiceMenu(QMenu* menu, const QString& title, QComboBox* box)
{
    QMenu* choices = menu->addMenu(title);
    auto* group = new QActionGroup(choices);
    for (int i = 0; i < box->count(); ++i) {
        QAction* item = group->addAction(choices->addAction(box->itemText(i)));
        item->setCheckable(true);
        item->setChecked(i == box->currentIndex());
        QObject::connect(item, &QAction::triggered, box, [box, i] { box->setCurrentIndex(i); });
    }
}

// The check box as a checkable item of the menu, which ticks it.
void AddCheckItem(QMenu* menu, QCheckBox* box)
{
    QAction* item = menu->addAction(box->text());
    item->setCheckable(true);
    item->setChecked(box->isChecked());
    QObject::connect(item, &QAction::toggled, box, &QCheckBox::setChecked);
}

} // namespace

void TForm1::CreateSideOptions()
{
    ComOptions = MakeControls(GroupBox1, GroupBox2, this);
    TcpOptions = MakeControls(GroupBox3, GroupBox4, this);
    ComOptions.History = new SendHistory(Memo2);
    TcpOptions.History = new SendHistory(Memo4);
}

SideControls& TForm1::OptionsOf(Side side) { return side == Side::Serial ? ComOptions : TcpOptions; }

const SideControls& TForm1::OptionsOf(Side side) const { return side == Side::Serial ? ComOptions : TcpOptions; }

SendForm TForm1::ChosenSendForm(Side side) const
{
    const SideControls& c = OptionsOf(side);
    const QCheckBox* hex = side == Side::Serial ? chk_ComHexSend : CheckBox1;
    return {hex->isChecked(), c.Escapes->isChecked(), ChosenChecksum(c), Chosen(c)};
}

// Only what went out is kept; 定时发送's sends of one text keep it once.
void TForm1::NoteSent(Side side, const QString& text)
{
    SendHistory* history = OptionsOf(side).History;
    if (history->Add(text) && Prefs)
        Prefs->SetHistory(side, history->Texts());
}

void TForm1::WireSideOptions()
{
    const std::pair<Side, QPlainTextEdit*> receiveBoxes[] = {{Side::Serial, Memo1}, {Side::Network, Memo3}};
    for (const auto& receiveBox : receiveBoxes) {
        // Named copies: clang before 16 cannot capture a structured binding.
        const Side side = receiveBox.first;
        QPlainTextEdit* const box = receiveBox.second;
        SideControls& c = OptionsOf(side);
        connect(c.Stamps, &QCheckBox::toggled, this, [this, side, box](bool on) {
            StampReceived(box, on);
            SaveSideOptions(side);
        });
        connect(c.Echo, &QCheckBox::toggled, this, [this, side] { SaveSideOptions(side); });
        connect(c.LineEnding, &QComboBox::currentIndexChanged, this, [this, side] { SaveSideOptions(side); });
        connect(c.Escapes, &QCheckBox::toggled, this, [this, side] { SaveSideOptions(side); });
        connect(c.Checksum, &QComboBox::currentIndexChanged, this, [this, side] { SaveSideOptions(side); });
        connect(c.RepeatMs, &QSpinBox::valueChanged, this, [this, side] { SaveSideOptions(side, true); });
        connect(c.Repeat, &QCheckBox::toggled, this, [this, side, &c](bool on) {
            if (on) {
                c.Repeater->Start(c.RepeatMs->value());
                SaveSideOptions(side, true);
            } else {
                c.Repeater->Stop(QString());
            }
        });
        c.Repeater->OnStopped = [this, &c](const QString& reason) {
            const QSignalBlocker quiet(c.Repeat);
            c.Repeat->setChecked(false);
            if (!reason.isEmpty())
                StatusBar1->SetPanelText(0, QStringLiteral("定时发送已停止：%1").arg(reason));
        };
    }
    ComOptions.Repeater->Send = [this] { return SendSerialBox(); };
    TcpOptions.Repeater->Send = [this] { return SendNetworkBox(); };
    // Tab goes from each side's hex choice through its send options as they
    // stand in the workbench; the serial side's send button follows.
    const std::pair<QWidget*, const SideControls*> sendOptions[] = {{chk_ComHexSend, &ComOptions},
                                                                    {CheckBox1, &TcpOptions}};
    for (const auto& [hex, c] : sendOptions) {
        QWidget* previous = hex;
        for (QWidget* next : {static_cast<QWidget*>(c->LineEnding), static_cast<QWidget*>(c->Repeat),
                              static_cast<QWidget*>(c->RepeatMs), static_cast<QWidget*>(c->Escapes),
                              static_cast<QWidget*>(c->Checksum)}) {
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }

    for (QPlainTextEdit* box : {Memo2, Memo4}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, Guarded(this, [this, box](const QPoint& at) {
                    std::unique_ptr<QMenu> menu(box->createStandardContextMenu(at));
                    menu->addSeparator();
                    AddSideOptionsToMenu(menu.get(), box);
                    menu->exec(box->viewport()->mapToGlobal(at));
                }));
    }
    // Ctrl+Enter sends the send box that has the focus, as its button does
    // (Enter alone breaks the line).
    const std::pair<QPlainTextEdit*, QPushButton*> sendKeys[] = {{Memo2, Button2}, {Memo4, Button3}};
    for (const auto& [box, button] : sendKeys)
        for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* send = new QShortcut(QKeySequence(Qt::CTRL | enter), box);
            send->setContext(Qt::WidgetShortcut);
            connect(send, &QShortcut::activated, button, &QPushButton::click);
        }
}

// The receive box's menu offers its time stamps; the send box's menu its
// 转义, checksum, line ending and 定时发送 with the interval, and the serial
// one its 十六进制发送 (the network pages show CheckBox1 in both layouts).
void TForm1::AddSideOptionsToMenu(QMenu* menu, QPlainTextEdit* box)
{
    const Side side = box == Memo1 || box == Memo2 ? Side::Serial : Side::Network;
    SideControls& c = OptionsOf(side);
    if (box == Memo1 || box == Memo3) {
        AddCheckItem(menu, c.Stamps);
        AddCheckItem(menu, c.Echo);
        return;
    }
    AddSendFileItem(menu, side);
    if (box == Memo2)
        AddCheckItem(menu, chk_ComHexSend);
    AddCheckItem(menu, c.Escapes);
    AddChoiceMenu(menu, QStringLiteral("校验"), c.Checksum);
    AddChoiceMenu(menu, QStringLiteral("行尾"), c.LineEnding);
    AddCheckItem(menu, c.Repeat);
    connect(menu->addAction(QStringLiteral("定时间隔（%1 毫秒）…").arg(c.RepeatMs->value())), &QAction::triggered,
            this, [this, &c] {
                bool chosen = false;
                const int ms = QInputDialog::getInt(this, QStringLiteral("定时发送"), QStringLiteral("间隔（毫秒）："),
                                                    c.RepeatMs->value(), RepeatedSend::kShortestMs,
                                                    RepeatedSend::kLongestMs, 10, &chosen);
                if (chosen)
                    c.RepeatMs->setValue(ms);
            });
}

// The choices and the send boxes' histories in the preferences, shown;
// nothing is written back. 定时发送 itself never starts on its own: only its
// interval is remembered.
void TForm1::ApplySideOptions()
{
    for (const Side side : {Side::Serial, Side::Network}) {
        SideControls& c = OptionsOf(side);
        const SideOptions options = Prefs->Options(side);
        const QSignalBlocker stamps(c.Stamps), echo(c.Echo), ending(c.LineEnding), interval(c.RepeatMs),
            escapes(c.Escapes), checksum(c.Checksum);
        c.Stamps->setChecked(options.timestamps);
        c.Echo->setChecked(options.echo);
        StampReceived(side == Side::Serial ? Memo1 : Memo3, options.timestamps);
        c.LineEnding->setCurrentIndex(c.LineEnding->findData(int(options.lineEnding)));
        if (options.repeatMs > 0)
            c.RepeatMs->setValue(options.repeatMs);
        c.Escapes->setChecked(options.escapes);
        c.Checksum->setCurrentIndex(options.checksum ? c.Checksum->findData(int(*options.checksum)) : 0);
        c.History->SetTexts(Prefs->History(side));
    }
}

// The interval is written once the operator has chosen one or started
// 定时发送 with it; until then the key keeps 0.
void TForm1::SaveSideOptions(Side side, bool withInterval)
{
    if (!Prefs)
        return;
    const SideControls& c = OptionsOf(side);
    SideOptions options = Prefs->Options(side);
    options.timestamps = c.Stamps->isChecked();
    options.echo = c.Echo->isChecked();
    options.lineEnding = Chosen(c);
    options.escapes = c.Escapes->isChecked();
    options.checksum = ChosenChecksum(c);
    if (withInterval)
        options.repeatMs = c.RepeatMs->value();
    Prefs->SetOptions(side, options);
}

void TForm1::StopRepeat(Side side, const QString& reason) { OptionsOf(side).Repeater->Stop(reason); }

// In the side's receive box the send shows as received data does there: in
// hex form with 十六进制显示 ticked, with its stamp, and with the peer where
// the box names the peers of received data (the server's clients, UDP).
void TForm1::EchoSent(const TrafficBatch& batch)
{
    if (batch.channel == TrafficChannel::kBroadcast)
        return;
    const Side side = batch.channel == TrafficChannel::kSerial ? Side::Serial : Side::Network;
    if (!OptionsOf(side).Echo->isChecked())
        return;
    const bool named = batch.channel == TrafficChannel::kServer || batch.channel == TrafficChannel::kUdp;
    if (side == Side::Serial)
        AppendSent(Memo1, batch.bytes, chk_ComHex->isChecked());
    else
        AppendSent(Memo3, batch.bytes, chk_TcpHex->isChecked(), named ? batch.peer : QStringView());
}
