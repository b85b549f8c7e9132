// The receive boxes' context menu: "保存为…" saves a box's text as UTF-8;
// "显示发送" ticks the side's option. The boxes take no keystroke, yet their
// text is selected and copied with the keys.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include "app/form1.h"
#include "app/preferences.h"
#include "app/received_display.h"
#include "tests/common/config_home.h"
#include "tests/common/modal_boxes.h"

namespace {

// Drives the receive boxes Memo1 and Memo3 of a real TForm1 through their context menu, saving and
// the keyboard, and compares the outcome with the text each box shows. Two helpers queue a timer
// before they ask for the menu, so that the timer can read or trigger its items and close it while
// the request is still waiting. Saving runs inside AnswerBoxes, which takes the path to answer
// with and returns the boxes that were shown. The last test closes one window and opens a second
// to see that the ticked option was kept.
const QString kSaveAs = QStringLiteral("保存为…");

// The texts of the menu a right click on the box opens.
QStringList ContextMenuOf(QPlainTextEdit* box)
{
    QStringList texts;
    // Queued first, because the emit below is expected to return only when the menu has closed.
    // The list is captured by reference, which holds only while this function is still waiting
    // there.
    QTimer::singleShot(50, [&texts] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Separators are listed as well, so the number of texts is the number of actions.
            for (const QAction* action : menu->actions())
                texts << action->text();
            // Closing the popup is what lets the waiting emit return.
            menu->close();
        }
    });
    emit box->customContextMenuRequested(QPoint(10, 10));
    return texts;
}

// Chooses the item of the menu a right click on the box opens.
void ChooseFromContextMenu(QPlainTextEdit* box, const QString& item)
{
    // The item is triggered while the menu is still open; if no text matches, nothing is triggered
    // and the menu just closes.
    QTimer::singleShot(50, [item] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->text() == item)
                    action->trigger();
            menu->close();
        }
    });
    emit box->customContextMenuRequested(QPoint(10, 10));
}

TEST(AppReceiveBoxes, EachBoxsContextMenuOffersSaveAsBesideTheUsualItems)
{
    TForm1 form;
    form.show();
    for (QPlainTextEdit* box : {form.Memo1, form.Memo3}) {
        const QStringList texts = ContextMenuOf(box);
        EXPECT_TRUE(texts.contains(kSaveAs)) << texts.join(u'|').toStdString();
        EXPECT_GT(texts.size(), 3) << "the box's own items stay";
    }
}

TEST(AppReceiveBoxes, SaveAsWritesTheBoxTextAsUtf8)
{
    TForm1 form;
    form.show();
    QTemporaryDir folder;
    const struct {
        QPlainTextEdit* box;
        QByteArray received;
        bool hex;
    } cases[] = {
        {form.Memo1, "\xB3\xB5\xCE\xBB 0567\r\nline two\r\n", false},
        {form.Memo3, "\x00\xFF\x41", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        AppendReceived(c.box, c.received, c.hex);
        // The counter is raised before use, so Memo1's text goes to "saved 1.txt", the name the
        // size check after the loop relies on.
        const QString path = folder.filePath(QStringLiteral("saved %1.txt").arg(++n));
        EXPECT_TRUE(AnswerBoxes([&] { form.SaveReceivedAs(c.box); }, path).empty());
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(saved.readAll(), c.box->toPlainText().toUtf8());
    }
    // Checked against a literal rather than the box: 6 bytes for the two Chinese characters, 6 for
    // " 0567" with its line break and 9 for the second line, 21 in all.
    EXPECT_EQ(QFile(folder.filePath(QStringLiteral("saved 1.txt"))).size(),
              QByteArray("车位 0567\nline two\n").size()); // UTF-8, plain line breaks

    // Cancelled: nothing written, nothing shown.
    EXPECT_TRUE(AnswerBoxes([&] { form.SaveReceivedAs(form.Memo1); }).empty());
}

TEST(AppReceiveBoxes, AFileThatCannotBeWrittenShowsTheSystemsReason)
{
    TForm1 form;
    form.show();
    QTemporaryDir folder;
    const QString notAFolder = folder.filePath(QStringLiteral("plain file"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. Using
    // that file as a folder in the path below makes opening fail with ENOTDIR.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QString path = notAFolder + QStringLiteral("/saved.txt");
    const std::vector<ShownBox> boxes = AnswerBoxes([&] { form.SaveReceivedAs(form.Memo1); }, path);
    // Fatal on purpose, since boxes[0] is read next.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << boxes[0].text.toStdString();
}

} // namespace

namespace {

// Typing, Enter, Backspace, Delete, cutting and pasting leave the data as it
// came; a keystroke there used to mix with it.
TEST(AppReceiveBoxes, KeysNeverChangeTheDataButSelectAndCopyIt)
{
    TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Memo3 is on this page, and a box on a hidden page cannot take the keyboard focus.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier},
                {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_V, Qt::ControlModifier},
                {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}};
    for (QPlainTextEdit* box : {form.Memo1, form.Memo3}) {
        AppendReceived(box, "data\r\nfrom the device", false);
        const QString shown = box->toPlainText();
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
        // Gives Ctrl+V something that would show up in the box if pasting got through.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(box, "typed");
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier); // all of it selected
        // With all of the text selected, a single Return, Delete, cut or paste that took effect
        // would remove or replace all of it.
        for (const auto& k : keys)
            QTest::keyClick(box, k.key, k.modifiers);
        EXPECT_EQ(box->toPlainText(), shown);

        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
        // From position 0, four steps right with Shift held select positions 0 to 4, which is
        // "data".
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(box->textCursor().selectedText(), QStringLiteral("data"));
    }
}

// "显示发送" in a receive box's menu ticks that side's option, which the
// workbench shows beside the box's time stamps, and which is remembered.
TEST(AppReceiveBoxes, EchoIsOfferedInTheMenuShownInTheWorkbenchAndRemembered)
{
    // Outlives the inner block, so the second window and the QSettings object look in the same
    // place the first window wrote to.
    ConfigHome home;
    const QString kEcho = QStringLiteral("显示发送");
    {
        // Declared before the form and so destroyed after it, because the form is given a pointer
        // to it.
        Preferences preferences;
        TForm1 form;
        form.show();
        form.SetPreferences(&preferences);
        EXPECT_TRUE(ContextMenuOf(form.Memo3).contains(kEcho));
        EXPECT_TRUE(form.ComOptions.Echo->isHidden()) << "not in the original layout";
        ChooseFromContextMenu(form.Memo1, kEcho);
        EXPECT_TRUE(form.ComOptions.Echo->isChecked());
        // Memo1 belongs to the ComOptions side, so the other side must stay unticked.
        EXPECT_FALSE(form.TcpOptions.Echo->isChecked());

        form.ShowLayout(WindowLayout::Workbench);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Runs the layout events still posted, as the positions compared below are settled only
        // after them.
        QApplication::processEvents();
        for (const SideControls* side : {&form.ComOptions, &form.TcpOptions}) {
            EXPECT_TRUE(side->Echo->isVisible());
            EXPECT_EQ(side->Echo->text(), kEcho);
            // Widget positions are relative to the parent, so the two comparisons below mean
            // something only if both share one.
            EXPECT_EQ(side->Echo->parentWidget(), side->Stamps->parentWidget());
            EXPECT_EQ(side->Echo->geometry().center().y(), side->Stamps->geometry().center().y());
            EXPECT_GT(side->Echo->x(), side->Stamps->x());
        }
        form.ShowLayout(WindowLayout::Original);
    }
    // Opened after the block has destroyed the first window and its preferences, so it reads what
    // they left behind.
    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_TRUE(file.value("serial/echo").toBool());
    // The untouched side has no key at all, rather than a stored false.
    EXPECT_FALSE(file.contains("network/echo"));

    // Nothing is ticked by hand this time, so the state checked below has to come from the saved
    // settings.
    Preferences preferences;
    TForm1 form;
    form.SetPreferences(&preferences);
    EXPECT_TRUE(form.ComOptions.Echo->isChecked());
    EXPECT_FALSE(form.TcpOptions.Echo->isChecked());
}

} // namespace
