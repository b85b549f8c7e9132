// A receive box that the operator moved up from its end, or selected text in,
// stays on the text it shows while data arrives, also while its oldest lines
// are trimmed, with "▼ 有新数据" at its bottom; back at the end it follows the
// end again.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/form1.h"
#include "app/receive_follow.h"
#include "app/received_display.h"

namespace {

const QString kHint = QStringLiteral("▼ 有新数据");

QByteArray Lines(int from, int count)
{
    QByteArray lines;
    for (int i = from; i < from + count; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    return lines;
}

// Memo1 on screen with the focus, full of lines and following its end.
struct Shown {
    TForm1 form;
    QPlainTextEdit* box = form.Memo1;
    int next = 0; // the number of the next line to arrive

    Shown()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        Arrive(300);
    }
    QScrollBar* Bar() const { return box->verticalScrollBar(); }
    QToolButton* Hint() const { return ReceiveFollow::Of(box).Hint(); }
    void Arrive(int lines, bool hex = false)
    {
        AppendReceived(box, Lines(next, lines), hex);
        next += lines;
    }
    // What the operator does, and what the box makes of it once the events
    // it posted have run.
    void Do(const std::function<void(Shown&)>& action)
    {
        action(*this);
        QCoreApplication::processEvents();
    }
    // The text of the line at the top of the view.
    QString TopLine() const
    {
        QTextCursor line = box->cursorForPosition(QPoint(1, 1));
        line.movePosition(QTextCursor::StartOfLine);
        line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        return line.selectedText();
    }
    // As after every batch at the end: the caret at the end, nothing selected,
    // the end in view, no hint.
    void ExpectFollowing(const char* what) const
    {
        const QTextCursor caret = box->textCursor();
        EXPECT_EQ(caret.position(), box->document()->characterCount() - 1) << what;
        EXPECT_FALSE(caret.hasSelection()) << what;
        EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect())) << what;
        EXPECT_TRUE(Hint()->isHidden()) << what;
    }
};

// Turns the wheel over the box by notches: up when positive, down otherwise.
void Wheel(Shown& s, int notches)
{
    QWidget* view = s.box->viewport();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
}

void Key(Shown& s, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(s.box, key, modifiers);
}

struct Way {
    const char* name;
    std::function<void(Shown&)> action;
};

TEST(AppReceiveFollow, AMovedBoxStaysOnItsTextWhileDataArrives)
{
    const Way ways[] = {
        {"Page Up", [](Shown& s) { Key(s, Qt::Key_PageUp); }},
        {"Ctrl+Home", [](Shown& s) { Key(s, Qt::Key_Home, Qt::ControlModifier); }},
        {"the wheel", [](Shown& s) { Wheel(s, 2); }},
        {"the scroll bar's arrow", [](Shown& s) { s.Bar()->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
        // The view stays at the end: the selection keeps the box still.
        {"a selection by keys", [](Shown& s) { Key(s, Qt::Key_Up, Qt::ShiftModifier); }},
        {"a word double-clicked",
         [](Shown& s) {
             QTest::mouseDClick(s.box->viewport(), Qt::LeftButton, Qt::NoModifier,
                                QPoint(10, s.box->viewport()->height() - 30));
         }},
    };
    for (const Way& way : ways) {
        Shown s;
        s.ExpectFollowing("before");
        s.Do(way.action);
        const int value = s.Bar()->value();
        const QString top = s.TopLine();
        const QTextCursor caret = s.box->textCursor();
        EXPECT_TRUE(s.Hint()->isHidden()) << way.name << ": nothing new yet";

        for (const bool hex : {false, true, false})
            s.Arrive(40, hex);
        s.Arrive(0);
        EXPECT_EQ(s.Bar()->value(), value) << way.name;
        EXPECT_LT(s.Bar()->value(), s.Bar()->maximum()) << way.name;
        EXPECT_EQ(s.TopLine(), top) << way.name;
        EXPECT_EQ(s.box->textCursor().anchor(), caret.anchor()) << way.name;
        EXPECT_EQ(s.box->textCursor().position(), caret.position()) << way.name;
        EXPECT_TRUE(s.Hint()->isVisible()) << way.name;
        EXPECT_EQ(s.Hint()->text(), kHint);
        EXPECT_TRUE(s.box->viewport()->geometry().contains(s.Hint()->geometry())) << way.name;

        Key(s, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        s.Arrive(10);
        s.ExpectFollowing(way.name);
    }
}

TEST(AppReceiveFollow, BackAtTheEndTheBoxFollowsAgain)
{
    const Way ways[] = {
        {"Ctrl+End", [](Shown& s) { Key(s, Qt::Key_End, Qt::ControlModifier); }},
        // The wheel left the caret at the end, on the last line.
        {"End", [](Shown& s) { Key(s, Qt::Key_End); }},
        {"the wheel down to the bottom", [](Shown& s) { Wheel(s, -100); }},
        {"the scroll bar dragged to the bottom",
         [](Shown& s) {
             s.Bar()->setSliderPosition(s.Bar()->maximum()); // as a drag moves it
         }},
        {"the hint clicked", [](Shown& s) { QTest::mouseClick(s.Hint(), Qt::LeftButton); }},
    };
    for (const Way& way : ways) {
        Shown s;
        Wheel(s, 3);
        s.Arrive(40);
        ASSERT_TRUE(s.Hint()->isVisible()) << way.name;
        s.Do(way.action);
        EXPECT_TRUE(s.Hint()->isHidden()) << way.name;
        s.Arrive(40);
        s.ExpectFollowing(way.name);
    }
}

// While the left button is held in the box, text may be being selected: the
// box stays still until the button is let go. A click that selected nothing
// leaves it following, as before.
TEST(AppReceiveFollow, AHeldButtonKeepsTheBoxStillUntilLetGo)
{
    Shown s;
    QWidget* view = s.box->viewport();
    const QPoint at(10, view->height() - 30);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    const int value = s.Bar()->value();
    const QString top = s.TopLine();
    s.Arrive(40);
    EXPECT_EQ(s.Bar()->value(), value);
    EXPECT_EQ(s.TopLine(), top);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    s.Arrive(40);
    s.ExpectFollowing("a click with nothing selected");
}

// Trimming the oldest lines keeps the same text on top, as long as it is kept.
TEST(AppReceiveFollow, TrimmingKeepsTheTextOnTop)
{
    Shown s;
    s.form.SetReceiveLimit(4000);
    s.Arrive(400); // trimmed from the start from now on
    Wheel(s, 10);
    const QString top = s.TopLine();
    ASSERT_TRUE(top.startsWith(QStringLiteral("line "))) << top.toStdString();
    const int value = s.Bar()->value();
    const QString first = s.box->document()->firstBlock().text().section(QChar::LineSeparator, 0, 0);
    for (int batch = 0; batch < 6; ++batch) {
        s.Arrive(20);
        EXPECT_EQ(s.TopLine(), top) << batch;
    }
    EXPECT_NE(s.box->document()->firstBlock().text().section(QChar::LineSeparator, 0, 0), first) << "trimmed";
    EXPECT_LT(s.Bar()->value(), value);
    EXPECT_TRUE(s.Hint()->isVisible());
}

// Emptying the box with its button follows the end again.
TEST(AppReceiveFollow, ClearingFollowsTheEndAgain)
{
    Shown s;
    Wheel(s, 3);
    s.Arrive(40);
    s.form.Button5->click();
    EXPECT_TRUE(s.Hint()->isHidden());
    s.Arrive(300);
    s.ExpectFollowing("after clearing");
}

} // namespace
