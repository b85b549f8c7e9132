// The receive boxes' find bar: forwards, backwards, case and wrapping on a
// small box; a match far down a long box selected and scrolled into view,
// never under the bar, and kept in view while data arrives; Ctrl+F on the box
// with the focus; Escape closes it.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/find_bar.h"
#include "app/form1.h"
#include "app/receive_follow.h"
#include "app/received_display.h"

namespace {

// One row is one click on Next or Previous in kSmallBox, which holds the word at 0 ("Alpha"), 11
// ("ALPHA") and 23 ("alpha") and ends at 28.
struct FindCase {
    const char* needle;
    int from; // caret position before the search
    bool backward;
    bool matchCase;
    bool wrap;
    int expected; // start of the match selected, or -1 for none
};

//                        0         1         2
//                        0123456789012345678901234567
const QString kSmallBox = QStringLiteral("Alpha beta ALPHA gamma alpha");

class AppFindBarCases : public testing::TestWithParam<FindCase> {};

TEST_P(AppFindBarCases, SelectsTheMatchOrLeavesTheSelection)
{
    const FindCase c = GetParam();
    TForm1 form;
    form.Memo3->setPlainText(kSmallBox);
    // textCursor() hands out a copy, so the caret moves only when the changed copy is given back
    // with setTextCursor.
    QTextCursor caret = form.Memo3->textCursor();
    caret.setPosition(c.from);
    form.Memo3->setTextCursor(caret);
    form.OpenFindBar(form.Memo3);
    FindBar& bar = *form.Finder;
    bar.Text->setText(QString::fromUtf8(c.needle));
    // Both options are set in every row, so that no row leans on what the bar starts with.
    bar.MatchCase->setChecked(c.matchCase);
    bar.Wrap->setChecked(c.wrap);

    (c.backward ? bar.Previous : bar.Next)->click();
    const QTextCursor selected = form.Memo3->textCursor();
    // A search that finds nothing must leave the caret exactly where it stood, with nothing
    // selected, and say so in the bar's note.
    if (c.expected < 0) {
        EXPECT_FALSE(selected.hasSelection());
        EXPECT_EQ(selected.position(), c.from);
        EXPECT_EQ(bar.Note->text(), QStringLiteral("未找到"));
    } else {
        EXPECT_EQ(selected.selectionStart(), c.expected);
        // The text is compared without case because a row may find another spelling: "alpha" from
        // 1 selects "ALPHA" at 11. The start checked above tells which of the three matches it is.
        EXPECT_EQ(selected.selectedText().compare(QString::fromUtf8(c.needle), Qt::CaseInsensitive), 0);
        EXPECT_TRUE(bar.Note->text().isEmpty());
    }
}

// From 1 the match at 0 is already behind, so the next is 11, or 23 when the case must match. From
// 12 "ALPHA" has no exact match ahead, and only wrapping comes back to 11. Backwards from 23 gives
// 11, since the match that starts at the caret does not lie before it. An empty needle finds
// nothing even with wrapping on.
INSTANTIATE_TEST_SUITE_P(
    Table, AppFindBarCases,
    testing::Values(FindCase{"alpha", 0, false, false, false, 0}, FindCase{"alpha", 1, false, false, false, 11},
                    FindCase{"alpha", 1, false, true, false, 23}, FindCase{"ALPHA", 12, false, true, false, -1},
                    FindCase{"ALPHA", 12, false, true, true, 11}, FindCase{"alpha", 28, true, false, false, 23},
                    FindCase{"alpha", 23, true, false, false, 11}, FindCase{"Alpha", 11, true, true, false, 0},
                    FindCase{"alpha", 0, true, false, false, -1}, FindCase{"alpha", 0, true, false, true, 23},
                    FindCase{"delta", 0, false, false, true, -1}, FindCase{"", 0, false, false, true, -1}));

// Each search goes on from the match before it.
TEST(AppFindBar, NextAndPreviousStepThroughEveryMatch)
{
    TForm1 form;
    form.Memo1->setPlainText(kSmallBox);
    // Forward searches run from the caret, so it must stand before the first letter for the match
    // at 0 to count.
    form.Memo1->moveCursor(QTextCursor::Start);
    form.OpenFindBar(form.Memo1);
    form.Finder->Text->setText(QStringLiteral("a"));
    // With wrapping on, Find would go on finding matches and neither loop below would end.
    form.Finder->Wrap->setChecked(false);
    std::vector<int> forwards, backwards;
    while (form.Finder->Find(false))
        forwards.push_back(form.Memo1->textCursor().selectionStart());
    while (form.Finder->Find(true))
        backwards.push_back(form.Memo1->textCursor().selectionStart());
    EXPECT_EQ(forwards, (std::vector<int>{0, 4, 9, 11, 15, 18, 21, 23, 27}));
    // The backward walk starts from the last forward match, still selected at 27, so that one is
    // not found again: nine matches forwards, eight backwards.
    EXPECT_EQ(backwards, (std::vector<int>{23, 21, 18, 15, 11, 9, 4, 0}));
}

TEST(AppFindBar, MatchFarDownIsSelectedAndInView)
{
    TForm1 form;
    form.show();
    QString text;
    for (int line = 0; line < 5000; ++line)
        text += QStringLiteral("line %1 of the received text\n").arg(line);
    form.Memo3->setPlainText(text);
    form.Memo3->moveCursor(QTextCursor::Start);
    // Memo3 lies on the second page, which must be the current one for the box to be laid out and
    // scrolled as the operator sees it.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.OpenFindBar(form.Memo3);
    form.Finder->Text->setText(QStringLiteral("line 4321 "));
    ASSERT_TRUE(form.Finder->Find(false));
    EXPECT_EQ(form.Memo3->textCursor().selectedText(), QStringLiteral("line 4321 "));
    EXPECT_GT(form.Memo3->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(form.Memo3->viewport()->rect().contains(form.Memo3->cursorRect()));
}

// Where the selected match is drawn, in the coordinates of the box's view.
QRect MatchRect(const QPlainTextEdit* box)
{
    // Both cursors are copies, so collapsing them to the two ends of the match leaves the box's
    // own selection alone. The union of the two caret rectangles covers the match as long as it
    // stands on one drawn line.
    QTextCursor start = box->textCursor();
    QTextCursor end = start;
    start.setPosition(start.selectionStart());
    end.setPosition(end.selectionEnd());
    return box->cursorRect(start).united(box->cursorRect(end));
}

// Moving up, the box shows a match on its top line, where the bar stands;
// wrapping round shows one on the box's first or last line, where the box
// cannot scroll any further.
TEST(AppFindBar, AMatchIsNeverHiddenUnderTheBar)
{
    TForm1 form;
    form.show();
    QPlainTextEdit* box = form.Memo1;
    QString text;
    for (int line = 0; line < 200; ++line)
        text += QStringLiteral("line %1 of the received text\n").arg(line);
    box->setPlainText(text);
    box->moveCursor(QTextCursor::End);
    form.OpenFindBar(box);
    FindBar& bar = *form.Finder;
    const struct {
        const char* what;
        const char* needle;
        QPushButton* button;
        QString found;
    } steps[] = {
        {"up from the end", "line 150 ", bar.Previous, QStringLiteral("line 150 ")},
        {"up again", "of the", bar.Previous, QStringLiteral("of the")},
        {"up a long way", "line 20 ", bar.Previous, QStringLiteral("line 20 ")},
        {"round to the first line", "line 0 ", bar.Next, QStringLiteral("line 0 ")},
        {"down", "line 1 ", bar.Next, QStringLiteral("line 1 ")},
        {"round to the last line", "line 199 ", bar.Previous, QStringLiteral("line 199 ")},
        {"round to the first line again", "line 0 ", bar.Next, QStringLiteral("line 0 ")},
    };
    for (const auto& step : steps) {
        bar.Text->setText(QString::fromUtf8(step.needle));
        step.button->click();
        ASSERT_EQ(box->textCursor().selectedText(), step.found) << step.what;
        const QWidget* view = box->viewport();
        // The bar's frame is taken through global coordinates into those of the view, so that it
        // can be compared with the match's rectangle.
        const QRect shown(view->mapFromGlobal(bar.frameGeometry().topLeft()), bar.frameGeometry().size());
        // Without this check the last one would also pass with the bar standing somewhere off the
        // box.
        EXPECT_TRUE(shown.intersects(view->rect())) << step.what << ": the bar stands over the box";
        EXPECT_TRUE(view->rect().contains(MatchRect(box))) << step.what;
        EXPECT_FALSE(shown.intersects(MatchRect(box))) << step.what;
    }
}

// The match found stays selected and in view while data arrives; the box
// says that more came below.
TEST(AppFindBar, AMatchStaysInViewWhileDataArrives)
{
    TForm1 form;
    form.show();
    QPlainTextEdit* box = form.Memo1;
    QByteArray lines;
    for (int line = 0; line < 200; ++line)
        lines += "line " + QByteArray::number(line) + " of the received text\r\n";
    AppendReceived(box, lines, false);
    form.OpenFindBar(box);
    form.Finder->Text->setText(QStringLiteral("line 180 "));
    form.Finder->Previous->click();
    // Taken before the new data, so that the comparison below asks for the very same place on the
    // screen after 1000 more lines, not merely for a match still in view.
    const QRect match = MatchRect(box);
    for (int batch = 0; batch < 5; ++batch)
        AppendReceived(box, lines, batch % 2 == 1);
    EXPECT_EQ(box->textCursor().selectedText(), QStringLiteral("line 180 "));
    EXPECT_EQ(MatchRect(box), match);
    EXPECT_TRUE(ReceiveFollow::Of(box).Hint()->isVisible());
}

TEST(AppFindBar, CtrlFOpensOnTheFocusedBoxAndEscapeCloses)
{
    TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Key presses and focus need an active window; without one the cases below would tell nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The focus need not be in a box: from Button5 the bar opens on Memo1, from Button6 on Memo3.
    const std::pair<QWidget*, QPlainTextEdit*> cases[] = {{form.Memo1, form.Memo1},
                                                          {form.Button5, form.Memo1},
                                                          {form.Memo3, form.Memo3},
                                                          {form.Button6, form.Memo3}};
    for (const auto& [focus, box] : cases) {
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(form.Finder->isVisible());
        EXPECT_EQ(form.Finder->Box(), box);
        QTest::keyClick(form.Finder->Text, Qt::Key_Escape);
        EXPECT_FALSE(form.Finder->isVisible());
        // The form is made active again after the bar closes, so that the next case can give its
        // control the focus.
        QApplication::setActiveWindow(&form);
    }
}

} // namespace
