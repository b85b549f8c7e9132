// The workbench shows every control whole: at the size it opens with and at
// its least size, on each page, with UDP started (so the peer's address and
// port are in view too), each control and each send box's option lies inside
// the window and inside every parent, no two neighbours overlap, a click at
// its middle reaches it, and it is large enough for its text. CTest runs this
// program at the scale factors 1, 1.5 and 2 (QT_SCALE_FACTOR), where text
// widths round differently.
#include <QApplication>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/elided_label.h"
#include "app/form1.h"
#include "app/preferences.h"
#include "tests/common/config_home.h"
#include "tests/common/modal_boxes.h"
#include "tests/serial/pty_pair.h"

namespace {

std::string NameOf(const QWidget* w)
{
    return w->metaObject()->className() + std::string(" at ") + std::to_string(w->x()) + "," + std::to_string(w->y());
}

// The window's controls that can take a place on screen.
std::vector<QWidget*> Controls(TForm1& f)
{
    return {f.Shape2,    f.Edit1,      f.Edit2,        f.Button4,         f.ComboBox2,       f.StatusBar1,
            f.Panel1,    f.Shape1,     f.ComboBox3,    f.Button1,         f.ComboBox1,       f.GroupBox1,
            f.Memo1,     f.Button5,    f.chk_ComHex,   f.GroupBox2,       f.Memo2,           f.Button2,
            f.PageControl1, f.Label1,  f.Label2,       f.Label3,          f.Label25,         f.DBNumberEditEh1,
            f.DBNumberEditEh2, f.DBNumberEditEh3, f.Button7, f.GroupBox3, f.Memo3,           f.Button6,
            f.chk_TcpHex, f.GroupBox4, f.Memo4,        f.Button3,         f.Edit3,           f.Edit4,
            f.CheckBox1};
}

// The send boxes' options, beside them in the workbench.
std::vector<QWidget*> SendOptions(TForm1& f)
{
    std::vector<QWidget*> options = {f.chk_ComHexSend, f.SerialFileButton, f.NetworkFileButton};
    for (const SideControls* c : {&f.ComOptions, &f.TcpOptions})
        options.insert(options.end(),
                       {c->Stamps, c->Echo, c->LineEnding, c->Repeat, c->RepeatMs, c->Escapes, c->Checksum});
    return options;
}

QRect InWindow(const QWidget* w, const QWidget* window) { return {w->mapTo(window, QPoint()), w->size()}; }

// Whether the line edit shows all of its text: with the caret at the end, the
// first character still stands at the left edge (a text too long is scrolled).
bool ShowsWholeText(QLineEdit* edit)
{
    edit->end(false);
    edit->grab(); // painting scrolls the text to the caret
    const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return edit->cursorPositionAt(QPoint(edit->rect().left() + 1, caret.center().y())) == 0
           && caret.right() < edit->width();
}

class AppWorkbenchFit : public testing::Test {
protected:
    AppWorkbenchFit()
    {
        // Never the window's default addresses: only 127.0.0.1 is a target here.
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit2->setText(QStringLiteral("0"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.ShowLayout(WindowLayout::Workbench);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.ComboBox2->setCurrentIndex(2);
        emit form.ComboBox2->activated(2);
        EXPECT_TRUE(AnswerBoxes([&] { form.Button4->click(); }).empty());
        EXPECT_FALSE(form.Edit3->isHidden()) << "UDP started";
    }

    void ResizeTo(QSize size)
    {
        form.resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == size; })) << size.width() << "x" << size.height();
        QApplication::processEvents();
    }

    // Every check, on each page in turn.
    void ExpectEveryControlWhole(const char* when)
    {
        for (int page = 0; page < form.PageControl1->count(); ++page) {
            form.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            SCOPED_TRACE(std::string(when) + ", page " + std::to_string(page) + ", window "
                         + std::to_string(form.width()) + "x" + std::to_string(form.height()));
            std::vector<QWidget*> shown;
            for (const std::vector<QWidget*>& controls : {Controls(form), SendOptions(form)})
                for (QWidget* w : controls)
                    if (w->isVisible())
                        shown.push_back(w);
            for (QWidget* w : shown) {
                ExpectInside(w);
                ExpectLargeEnough(w);
            }
            for (QWidget* a : shown)
                for (QWidget* b : shown)
                    if (a < b && a->parentWidget() == b->parentWidget()) {
                        EXPECT_FALSE(a->geometry().intersects(b->geometry())) << NameOf(a) << " and " << NameOf(b);
                    }
            QTabBar* tabs = form.PageControl1->findChild<QTabBar*>();
            EXPECT_GE(tabs->width(), tabs->sizeHint().width()) << "page tabs";
        }
    }

    void ExpectInside(QWidget* w)
    {
        for (const QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            EXPECT_TRUE(parent->rect().contains(QRect(w->mapTo(parent, QPoint()), w->size())))
                << NameOf(w) << " out of its parent " << NameOf(parent);
            if (parent == &form)
                break;
        }
        const QWidget* hit = form.childAt(InWindow(w, &form).center());
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << NameOf(w) << " covered by " << (hit ? NameOf(hit) : "nothing");
    }

    static void ExpectLargeEnough(QWidget* w)
    {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << NameOf(w);
            EXPECT_GE(w->height(), w->sizeHint().height()) << NameOf(w);
        }
        if (qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << NameOf(w);
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << NameOf(w);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_TRUE(ShowsWholeText(edit)) << NameOf(w) << " " << edit->text().toStdString();
        }
    }

    TForm1 form;
};

TEST_F(AppWorkbenchFit, EveryControlIsWholeAtTheOpeningAndTheLeastSize)
{
    ExpectEveryControlWhole("opening size");
    ResizeTo(form.minimumSize());
    ExpectEveryControlWhole("least size");
}

// The widest texts the boxes are meant for, and the longest status texts.
TEST_F(AppWorkbenchFit, TheWidestAddressesPortsFiguresAndStatusTextsShowWhole)
{
    ResizeTo(form.minimumSize());
    const std::pair<QLineEdit*, QString> edits[] = {
        {form.Edit1, QStringLiteral("255.255.255.255")}, {form.Edit2, QStringLiteral("65535")},
        {form.Edit3, QStringLiteral("255.255.255.255")}, {form.Edit4, QStringLiteral("65535")},
        {form.DBNumberEditEh1, QStringLiteral("1000000")}, {form.DBNumberEditEh2, QStringLiteral("1000000")},
        {form.DBNumberEditEh3, QStringLiteral("1000000")},
    };
    for (const auto& [edit, text] : edits) {
        edit->setText(text);
        EXPECT_TRUE(ShowsWholeText(edit)) << text.toStdString();
    }
    auto* status = form.StatusBar1->findChildren<ElidedLabel*>().value(0);
    ASSERT_TRUE(status);
    const int width = form.width();
    const QString disconnected = QStringLiteral("已经断开与 255.255.255.255:65535 的连接。");
    form.StatusBar1->SetPanelText(0, disconnected);
    QApplication::processEvents();
    EXPECT_GE(status->width(), status->sizeHint().width());
    EXPECT_FALSE(status->Elided());
    EXPECT_EQ(status->toolTip(), QString());
    // Longer than the window: shown with its middle elided, whole in the
    // tooltip, and the window as wide as it was.
    const QString denied = QStringLiteral("COM1 打开失败：Error opening serial port: permission denied. Serial "
                                          "devices belong to the dialout group: "
                                          "add the user to it (sudo usermod -aG dialout $USER) and log in again");
    form.StatusBar1->SetPanelText(0, denied);
    QApplication::processEvents();
    EXPECT_TRUE(status->Elided());
    EXPECT_EQ(status->toolTip(), denied);
    EXPECT_EQ(form.StatusBar1->PanelText(0), denied);
    EXPECT_EQ(form.width(), width);
    EXPECT_TRUE(form.rect().contains(InWindow(status, &form)));
    // Wide enough again, the text shows whole and the tooltip goes.
    ResizeTo(QSize(width + status->sizeHint().width(), form.height()).boundedTo(form.maximumSize()));
    EXPECT_FALSE(status->Elided());
    EXPECT_EQ(status->toolTip(), QString());
}

// Names as long as the system allows: a port's link and a file's. The port
// box and the status bar show them elided, and the window keeps its width.
TEST_F(AppWorkbenchFit, LongPortAndFileNamesWidenNothing)
{
    const int width = form.width();
    const int least = form.minimumSizeHint().width();
    ConfigHome home;
    PtyPair device;
    const std::string port(255, 'p');
    home.Link(port, device.Name());
    form.RefreshPortList();
    const int item = form.ComboBox1->findText(QString::fromStdString(port), Qt::MatchStartsWith);
    ASSERT_GE(item, 0);
    form.ComboBox1->setCurrentIndex(item);
    EXPECT_TRUE(form.ComboBox1->toolTip().contains(QString::fromStdString(port)));

    QTemporaryDir folder;
    const QString file = folder.filePath(QString(250, u'f'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); // refused, with its name in the status text
    form.StartFileSend(Side::Network, file); // through UDP, which the fixture started
    EXPECT_TRUE(form.StatusBar1->PanelText(0).contains(QString(250, u'f')));
    QApplication::processEvents();

    EXPECT_EQ(form.width(), width);
    EXPECT_EQ(form.minimumSizeHint().width(), least);
}

} // namespace
