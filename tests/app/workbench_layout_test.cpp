// The two layouts of one window: switching between them moves the window's
// own controls and nothing else. The original layout comes back pixel for
// pixel; the workbench keeps parents and tab order, grows its text boxes, and
// is reached from the status bar's context menu and with Ctrl+Shift+L.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/display_list.h"
#include "app/form1.h"
#include "app/preferences.h"
#include "network/server_socket.h"
#include "serial/comm.h"
#include "tests/common/config_home.h"
#include "tests/common/modal_boxes.h"
#include "tests/serial/pty_pair.h"

namespace {

constexpr int kWaitMs = 20000;

const QString kWorkbenchItem = QStringLiteral("工作台布局");
// Below a separator: sets the byte counters to zero, whatever the layout.
const QString kResetItem = QStringLiteral("计数清零");
const QString kOriginalItem = QStringLiteral("原始布局");
const QString kDisplaysItem = QStringLiteral("显示屏…"); // the original layout's only
// Last, in both layouts.
const QString kAutomationItem = QStringLiteral("自动应答与命令");

// A window on screen, active, with a caret that does not blink: pictures of it
// taken at different times are alike.
struct Shown {
    TForm1 form;
    Shown()
    {
        QApplication::setCursorFlashTime(0);
        form.show();
        Activate();
    }

    // The window takes the keys, as when the operator clicks into it.
    void Activate()
    {
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    ~Shown() { QApplication::setCursorFlashTime(1000); }

    void Show(WindowLayout layout)
    {
        form.ShowLayout(layout);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
    }

    void ResizeTo(QSize size)
    {
        form.resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == size; }, kWaitMs));
        QApplication::processEvents();
    }

    // Shows each page in turn, as the operator does, and then the first one:
    // a page out of sight is laid out when it is shown.
    void VisitThePages()
    {
        for (int page : {1, 2, 0}) {
            form.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
        }
    }
};

// Whether the widget is a part of the rate box's own: the box takes typed
// rates in the workbench, which gives it a text field for that time.
bool PartOfTheRateBox(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto* form = dynamic_cast<const TForm1*>(p->window()); form && p == form->ComboBox3)
            return true;
    return false;
}

// Every widget in the window, the window's own and Qt's parts of them, with
// its parent and place. Qt lays out the parts of a hidden control (a spin
// box's text field) only when it is shown again, so they are left out.
std::map<const QWidget*, std::pair<const QWidget*, QRect>> Places(const QWidget& window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rate box's field, when it went
    std::map<const QWidget*, std::pair<const QWidget*, QRect>> places;
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->parentWidget()->isHidden() && !PartOfTheRateBox(w))
            places[w] = {w->parentWidget(), w->geometry()};
    return places;
}

// The widgets that take the focus, in the order Tab visits them.
std::vector<const QWidget*> FocusChain(const QWidget& window)
{
    std::vector<const QWidget*> chain;
    for (const QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && !PartOfTheRateBox(w))
            chain.push_back(w);
    return chain;
}

TEST(AppWorkbench, TheOriginalLayoutComesBackPixelForPixel)
{
    Shown s;
    s.VisitThePages();
    const QImage before = s.form.grab().toImage();
    const auto places = Places(s.form);
    const Qt::WindowFlags flags = s.form.windowFlags();

    s.Show(WindowLayout::Workbench);
    EXPECT_NE(s.form.size(), QSize(506, 308));
    s.ResizeTo(s.form.size() + QSize(120, 90));
    s.VisitThePages();
    s.Show(WindowLayout::Original);
    s.VisitThePages();

    EXPECT_EQ(s.form.Layout(), WindowLayout::Original);
    EXPECT_EQ(s.form.size(), QSize(506, 308));
    EXPECT_EQ(s.form.minimumSize(), s.form.maximumSize());
    EXPECT_EQ(s.form.windowFlags(), flags);
    EXPECT_EQ(s.form.layout(), nullptr);
    const auto after = Places(s.form);
    for (const auto& [widget, place] : places) {
        ASSERT_TRUE(after.count(widget)) << widget->metaObject()->className() << " is gone";
        EXPECT_EQ(after.at(widget), place) << widget->metaObject()->className();
    }
    EXPECT_EQ(after.size(), places.size()) << "no widget is made";
    const QImage image = s.form.grab().toImage();
    EXPECT_TRUE(image == before);
}

// Only the network's receive and send boxes leave their pages, to stand
// together as the serial panel's do; those pages' tabs go meanwhile.
TEST(AppWorkbench, KeepsEveryOtherParentAndTheTabOrder)
{
    Shown s;
    const auto chain = FocusChain(s.form);
    std::map<const QWidget*, const QWidget*> parents;
    for (const QWidget* w : s.form.findChildren<QWidget*>())
        parents[w] = w->parentWidget();
    parents[s.form.GroupBox3] = &s.form;
    parents[s.form.GroupBox4] = &s.form;

    s.Show(WindowLayout::Workbench);
    EXPECT_EQ(FocusChain(s.form), chain);
    for (const QWidget* w : s.form.findChildren<QWidget*>())
        if (!PartOfTheRateBox(w)) {
            EXPECT_EQ(w->parentWidget(), parents.at(w)) << w->metaObject()->className();
        }
    QTabWidget* pages = s.form.PageControl1;
    for (QWidget* page : {s.form.TabSheet2, s.form.TabSheet3})
        EXPECT_FALSE(pages->isTabVisible(pages->indexOf(page)));
    for (QWidget* box : std::initializer_list<QWidget*>{s.form.Memo3, s.form.Memo4, s.form.TabSheet1})
        EXPECT_TRUE(box->isVisible()) << box->metaObject()->className();
    EXPECT_TRUE(s.form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_LT(s.form.minimumSize().width(), s.form.maximumSize().width());
}

TEST(AppWorkbench, GrowingGivesTheRoomToTheReceiveBoxesFirst)
{
    Shown s;
    s.Show(WindowLayout::Workbench);
    s.ResizeTo(s.form.minimumSize());
    const auto sizes = [&] {
        std::vector<QSize> memos{s.form.Memo1->size(), s.form.Memo2->size()};
        for (QPlainTextEdit* memo : {s.form.Memo3, s.form.Memo4})
            memos.push_back(memo->size());
        return memos;
    };
    const std::vector<QSize> least = sizes();
    s.ResizeTo(s.form.minimumSize() + QSize(400, 300));
    const std::vector<QSize> grown = sizes();

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("Memo" + std::to_string(i + 1));
        EXPECT_GT(grown[i].width(), least[i].width());
        EXPECT_GT(grown[i].height(), least[i].height());
    }
    // Each receive box takes more of the new height than its send box.
    EXPECT_GT(grown[0].height() - least[0].height(), grown[1].height() - least[1].height());
    EXPECT_GT(grown[2].height() - least[2].height(), grown[3].height() - least[3].height());
}

TEST(AppWorkbench, AStatusTextMovesNothing)
{
    Shown s;
    s.Show(WindowLayout::Workbench);
    const auto places = Places(s.form);
    for (const QString& text : {QStringLiteral("UDPServer已连接！"), QStringLiteral("已经连接到 127.0.0.1")}) {
        s.form.StatusBar1->SetPanelText(0, text);
        QApplication::processEvents();
        for (const QWidget* w : std::initializer_list<const QWidget*>{s.form.Panel1, s.form.PageControl1, s.form.Memo1, s.form.Memo2})
            EXPECT_EQ(Places(s.form).at(w), places.at(w)) << w->metaObject()->className() << " " << text.toStdString();
    }
}

TEST(AppWorkbench, Label25IsEmptyUntilTheCountdownsFirstTickThenSaysWhatItCounts)
{
    Shown s;
    s.Show(WindowLayout::Workbench);
    EXPECT_EQ(s.form.Label25->text(), QString());
    s.Show(WindowLayout::Original);
    EXPECT_EQ(s.form.Label25->text(), QStringLiteral("Label25"));

    s.Show(WindowLayout::Workbench);
    // The TCP server started (on 127.0.0.1's side: any free port) starts the countdown.
    s.form.Edit1->setText(QStringLiteral("127.0.0.1"));
    s.form.Edit2->setText(QStringLiteral("0"));
    s.form.ComboBox2->setCurrentIndex(1);
    emit s.form.ComboBox2->activated(1);
    EXPECT_TRUE(AnswerBoxes([&] { s.form.Button4->click(); }).empty());
    ASSERT_TRUE(s.form.Timer1->isActive());
    s.form.Timer1Timer(s.form.Timer1);
    const QString shown = s.form.Label25->text();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("下次发送: ")) && shown.endsWith(QStringLiteral(" 秒")))
        << shown.toStdString();
    const QString digit = shown.mid(6, 1);
    EXPECT_TRUE(digit.front().isDigit());
    EXPECT_TRUE(s.form.Label25->isVisible());
    EXPECT_GE(s.form.Label25->width(), s.form.Label25->sizeHint().width());
    s.Show(WindowLayout::Original);
    EXPECT_EQ(s.form.Label25->text(), digit);
    s.Show(WindowLayout::Workbench);
    EXPECT_EQ(s.form.Label25->text(), shown);
}

// The texts of the status bar's context menu, the checked one marked with a
// star, after choosing `choose` (nothing when empty).
QStringList StatusBarMenu(TForm1& form, const QString& choose)
{
    QStringList texts;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            texts << (action->isChecked() ? u'*' + action->text() : action->text());
            if (action->text() == choose)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, choose.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
    });
    // What a right click on the status bar's first panel brings.
    QWidget* panel = form.StatusBar1->childAt(20, form.StatusBar1->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &click);
    return texts;
}

TEST(AppWorkbench, TheStatusBarsMenuAndCtrlShiftLSwitchInBothLayoutsAndTheChoiceIsWritten)
{
    ConfigHome home;
    Preferences preferences;
    Shown s;
    s.form.SetPreferences(&preferences);

    EXPECT_EQ(
        StatusBarMenu(s.form, QString()),
        QStringList({u'*' + kOriginalItem, kWorkbenchItem, QString(), kResetItem, kDisplaysItem, kAutomationItem}));
    EXPECT_EQ(s.form.Layout(), WindowLayout::Original);
    EXPECT_FALSE(QFile::exists(Preferences::DefaultFile())) << "nothing chosen, nothing written";

    const struct {
        QString item;      // chosen from the menu; Ctrl+Shift+L when empty
        WindowLayout then; // the layout shown and remembered
    } cases[] = {
        {kWorkbenchItem, WindowLayout::Workbench}, {kResetItem, WindowLayout::Workbench},
        {kOriginalItem, WindowLayout::Original},   {QString(), WindowLayout::Workbench},
        {QString(), WindowLayout::Original},       {kOriginalItem, WindowLayout::Original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.isEmpty() ? std::string("Ctrl+Shift+L") : c.item.toStdString());
        if (c.item.isEmpty()) {
            s.Activate();
            QTest::keyClick(&s.form, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        }
        else
            StatusBarMenu(s.form, c.item);
        EXPECT_EQ(s.form.Layout(), c.then);
        EXPECT_EQ(Preferences().Layout(), c.then) << "as the next start reads it";
        const bool workbench = c.then == WindowLayout::Workbench;
        QStringList items({workbench ? kOriginalItem : u'*' + kOriginalItem,
                           workbench ? u'*' + kWorkbenchItem : kWorkbenchItem, QString(), kResetItem});
        if (!workbench)
            items << kDisplaysItem;
        items << kAutomationItem;
        EXPECT_EQ(StatusBarMenu(s.form, QString()), items);
    }
}

// The workbench has a fourth page "显示屏"; the original layout keeps its
// three and opens the same list in a dialog from the status bar's menu.
TEST(AppWorkbench, TheDisplaysPageIsTheWorkbenchsAndTheDialogTheOriginalLayouts)
{
    Shown s;
    const int page = s.form.PageControl1->indexOf(s.form.DisplaysPage);
    ASSERT_GE(page, 0);
    EXPECT_EQ(s.form.PageControl1->tabText(page), QStringLiteral("显示屏"));
    EXPECT_FALSE(s.form.PageControl1->isTabVisible(page));

    StatusBarMenu(s.form, kDisplaysItem);
    ASSERT_TRUE(s.form.DisplaysDialog);
    EXPECT_TRUE(s.form.DisplaysDialog->isVisible());
    const auto* list = s.form.DisplaysDialog->findChild<DisplayList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model(), s.form.Displays);

    s.Show(WindowLayout::Workbench);
    EXPECT_TRUE(s.form.PageControl1->isTabVisible(page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.form.DisplaysDialog; }, 20000)) << "the page takes over";
    s.form.PageControl1->setCurrentIndex(page);
    s.Show(WindowLayout::Original);
    EXPECT_FALSE(s.form.PageControl1->isTabVisible(page));
    EXPECT_NE(s.form.PageControl1->currentIndex(), page);
}

// Until the workbench is first found, the original layout's second status
// panel says how to reach it; from then on it is empty, as it always was.
TEST(AppWorkbench, AFirstStartSaysWhereTheWorkbenchIs)
{
    Shown s;
    EXPECT_EQ(s.form.StatusBar1->PanelText(1), QString());
    s.form.OfferWorkbench();
    EXPECT_EQ(s.form.StatusBar1->PanelText(1), QStringLiteral("工作台: Ctrl+Shift+L 或右键此处"));
    QTest::keyClick(&s.form, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(s.form.Layout(), WindowLayout::Workbench);
    EXPECT_TRUE(s.form.StatusBar1->PanelText(1).startsWith(QStringLiteral("串口 RX")));
    s.Show(WindowLayout::Original);
    EXPECT_EQ(s.form.StatusBar1->PanelText(1), QString());
}

// The workbench names what the address boxes are for; the original layout
// keeps its controls without labels.
TEST(AppWorkbench, LabelsSayWhatTheAddressBoxesAreFor)
{
    Shown s;
    s.form.Edit1->setText(QStringLiteral("127.0.0.1"));
    s.form.Edit3->setText(QStringLiteral("127.0.0.1"));
    s.form.Edit2->setText(QStringLiteral("0"));
    s.Show(WindowLayout::Workbench);
    EXPECT_TRUE(s.form.lbl_Address->isVisible());
    EXPECT_EQ(s.form.lbl_Address->text(), QStringLiteral("远程地址"));
    EXPECT_FALSE(s.form.lbl_SendTo->isVisible());

    s.form.ComboBox2->setCurrentIndex(2);
    emit s.form.ComboBox2->activated(2);
    EXPECT_EQ(s.form.lbl_Address->text(), QStringLiteral("本地地址"));
    EXPECT_TRUE(AnswerBoxes([&] { s.form.Button4->click(); }).empty());
    EXPECT_TRUE(s.form.Edit3->isVisible());
    EXPECT_TRUE(s.form.lbl_SendTo->isVisible());
    EXPECT_EQ(s.form.lbl_SendTo->text(), QStringLiteral("发往"));

    s.Show(WindowLayout::Original);
    EXPECT_TRUE(s.form.lbl_Address->isHidden());
    EXPECT_TRUE(s.form.lbl_SendTo->isHidden());
    EXPECT_FALSE(s.form.Edit3->isHidden()) << "UDP runs still";
    s.Show(WindowLayout::Workbench);
    EXPECT_TRUE(s.form.lbl_SendTo->isVisible());
}

TEST(AppWorkbench, TheWorkbenchComesBackWhereItWasLeft)
{
    ConfigHome home;
    QRect left;
    {
        Preferences preferences;
        Shown s;
        s.form.SetPreferences(&preferences);
        s.Show(WindowLayout::Workbench);
        s.ResizeTo(s.form.minimumSize() + QSize(77, 55));
        s.form.move(s.form.pos() + QPoint(13, 17));
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.form.geometry().topLeft() != QPoint(); }));
        left = s.form.geometry();
        s.form.close();
    }
    Preferences preferences;
    Shown s;
    s.form.SetPreferences(&preferences);
    s.Show(WindowLayout::Workbench);
    EXPECT_EQ(s.form.geometry(), left);
}

// A place written by hand, or left on a larger screen, comes back no larger
// than the screen and on it; what is written back fits too.
TEST(AppWorkbench, APlaceLargerThanTheScreenOrPartlyOffItIsFittedToIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* place;
        QRect fitted; // of the client area
    } cases[] = {
        {"@Rect(0 0 30000 30000)", screen},
        {"@Rect(-40 -30 30000 700)", QRect(screen.topLeft(), QSize(screen.width(), 700))},
        {"@Rect(700 500 1000 720)", QRect(screen.right() - 999, screen.bottom() - 719, 1000, 720)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        ConfigHome home;
        {
            QFile file(Preferences::DefaultFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[window]\nworkbench_geometry=") + c.place + "\n");
        }
        Preferences preferences;
        QRect shown;
        {
            Shown s;
            s.form.SetPreferences(&preferences);
            s.Show(WindowLayout::Workbench);
            shown = s.form.geometry();
            s.Show(WindowLayout::Original);
        }
        EXPECT_EQ(shown, c.fitted);
        const std::optional<WindowPlace> written = Preferences().WorkbenchPlace();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->geometry, c.fitted);
    }
}

// The serial port open with text in its receive box, the TCP server started
// with a client: all of it stays as it was through a switch each way.
class AppWorkbenchSwitch : public testing::Test {
protected:
    AppWorkbenchSwitch()
    {
        home.Link("COM1", device.Name());
        s.form.Edit1->setText(QStringLiteral("127.0.0.1"));
        s.form.Edit3->setText(QStringLiteral("127.0.0.1"));
        s.form.Edit2->setText(QStringLiteral("0"));
    }

    ConfigHome home;
    PtyPair device;
    Shown s;
};

TEST_F(AppWorkbenchSwitch, KeepsTextsSelectionsTheOpenPortTheServerItsClientAndTheTimer)
{
    TForm1& f = s.form;
    EXPECT_TRUE(AnswerBoxes([&] { f.Button1->click(); }).empty());
    ASSERT_TRUE(f.Comm1->Opened());
    device.Write("reply 1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Memo1->toPlainText() == QStringLiteral("reply 1\n"); }, kWaitMs));
    f.ComboBox2->setCurrentIndex(1);
    emit f.ComboBox2->activated(1);
    EXPECT_TRUE(AnswerBoxes([&] { f.Button4->click(); }).empty());
    QTcpSocket display;
    display.connectToHost(QHostAddress::LocalHost, f.ServerSocket1->LocalPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ServerSocket1->ConnectionCount() == 1; }, kWaitMs));
    QTextCursor selection = f.Memo1->textCursor();
    selection.setPosition(1);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    f.Memo1->setTextCursor(selection);
    QString received = QStringLiteral("reply 1\n");

    for (const WindowLayout layout : {WindowLayout::Workbench, WindowLayout::Original}) {
        SCOPED_TRACE(layout == WindowLayout::Workbench ? "to the workbench" : "back to the original");
        f.Memo2->setFocus();
        QTextCursor caret = f.Memo2->textCursor();
        caret.setPosition(3);
        f.Memo2->setTextCursor(caret);
        s.Show(layout);
        EXPECT_EQ(f.Memo1->toPlainText(), received);
        EXPECT_EQ(f.Memo1->textCursor().anchor(), 1);
        EXPECT_EQ(f.Memo1->textCursor().position(), 5);
        EXPECT_EQ(f.Memo2->textCursor().position(), 3);
        EXPECT_TRUE(f.Memo2->hasFocus());
        EXPECT_EQ(f.Button1->text(), QStringLiteral("关闭串口"));
        EXPECT_TRUE(f.Comm1->Opened());
        EXPECT_EQ(f.ServerSocket1->ConnectionCount(), 1);
        EXPECT_TRUE(f.Timer1->isActive());

        // The port and the client still work both ways.
        device.Write("more\r\n");
        received += QStringLiteral("more\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.Memo1->toPlainText() == received; }, kWaitMs));
        f.Memo2->setPlainText(QStringLiteral("ping"));
        f.Button2->click();
        EXPECT_EQ(device.Read(4), QByteArray("ping"));
        f.Memo4->setPlainText(QStringLiteral("hello"));
        f.Button3->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return display.bytesAvailable() >= 5; }, kWaitMs));
        EXPECT_EQ(display.readAll(), QByteArray("hello"));
        f.Memo1->setTextCursor(selection);
    }
}

} // namespace
