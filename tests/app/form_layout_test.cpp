// The main window as it comes up: controls, their places, what can be seen,
// and the keyboard focus order.
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "tests/common/modal_boxes.h"
#include "tests/common/window_places.h"

namespace {

// The form shown and active, for tests that need real visibility, hit testing or keyboard focus.
// The constructor uses EXPECT because gtest's ASSERT macros return from the function and cannot
// stand in a constructor.
struct Shown {
    TForm1 form;
    Shown()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

TEST(AppForm, StartsInItsDesignState)
{
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TCP-COM调试工具"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("打开串口"));
    EXPECT_EQ(form.Shape1->BrushColor(), clSilver);
    EXPECT_EQ(form.Button4->text(), QStringLiteral("连接"));
    EXPECT_EQ(form.Shape2->BrushColor(), clSilver);
    EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("TCP Client"));
    // The blank after "UDP" belongs to the item's text; code that compares the text must keep it.
    EXPECT_EQ(form.ComboBox2->itemText(2), QStringLiteral("UDP "));
    EXPECT_EQ(form.StatusBar1->PanelText(0), QString());
    EXPECT_EQ(form.StatusBar1->PanelText(1), QString());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("172.20.10.254"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("7799"));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("172.20.71.2"));
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("9999"));
    // isHidden() asks whether the control itself was hidden. The form is not shown here, so
    // isVisible() would be false for every control and prove nothing.
    EXPECT_TRUE(form.Edit3->isHidden());
    EXPECT_TRUE(form.Edit4->isHidden());
    EXPECT_EQ(form.ComboBox3->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(form.ComboBox3->itemText(8), QStringLiteral("43000"));
    EXPECT_EQ(form.ComboBox3->count(), 12);
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(form.ComboBox1->itemText(8), QStringLiteral("COM9"));
    EXPECT_EQ(form.DBNumberEditEh1->Value(), 1500);
    EXPECT_FALSE(form.DBNumberEditEh2->Value());
    EXPECT_FALSE(form.DBNumberEditEh3->Value());
    EXPECT_EQ(form.Label25->text(), QStringLiteral("Label25"));
    // The interval is set from the start, but the timer does not run until something starts it.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form.Memo3->toPlainText().isEmpty());
    EXPECT_FALSE(form.Memo2->toPlainText().isEmpty());
    EXPECT_TRUE(form.Memo2->toPlainText().endsWith(u'\n'));
    // Memo4 is checked through Memo2: equal texts mean that it too is not empty and ends with a
    // line break.
    EXPECT_EQ(form.Memo2->toPlainText(), form.Memo4->toPlainText());
    EXPECT_FALSE(form.chk_ComHex->isChecked());
    EXPECT_FALSE(form.chk_TcpHex->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Button5->property("Tag").toInt(), 1);
    EXPECT_EQ(form.Button6->property("Tag").toInt(), 2);
}

// Controls that share a parent never cover one another, except where the
// window's design lays them over each other on purpose.
TEST(AppForm, SiblingsOverlapOnlyWhereTheDesignLaysThemOverEachOther)
{
    TForm1 form;
    // The pairs allowed to overlap, each with its reason. The names under and over only describe
    // the pair; the test does not check which of the two is drawn on top.
    const struct {
        QWidget* under;
        QWidget* over;
        const char* why;
    } deliberate[] = {
        {form.Panel1, form.PageControl1, "the serial panel's last pixel column lies under the page control's first"},
        {form.Panel1, form.StatusBar1, "the serial panel runs 505 pixels down, past the window, under the status bar"},
        {form.PageControl1, form.StatusBar1, "the page control's bottom edge lies under the status bar"},
    };
    // Matches a pair either way round, since the loop below meets the controls in the order of the
    // parent's children.
    const auto isDeliberate = [&](const QWidget* a, const QWidget* b) {
        return std::any_of(std::begin(deliberate), std::end(deliberate), [&](const auto& d) {
            return (d.under == a && d.over == b) || (d.under == b && d.over == a);
        });
    };
    // Each exception must still be true: same parent and really overlapping. A row that no longer
    // applies fails here instead of quietly excusing a later overlap.
    for (const auto& d : deliberate) {
        EXPECT_EQ(d.under->parentWidget(), d.over->parentWidget()) << d.why;
        EXPECT_TRUE(d.under->geometry().intersects(d.over->geometry())) << d.why;
    }
    // Gives the class and rectangle of a control, so that a failure shows which two collide and
    // where.
    const auto name = [](const QWidget* w) {
        const QRect g = w->geometry();
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(QLatin1StringView(w->metaObject()->className()))
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height())
            .toStdString();
    };
    // The casts give the braced list one element type, which a range-for over it needs; the tab
    // sheets are listed without one.
    for (QWidget* parent : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Panel1),
                            static_cast<QWidget*>(form.GroupBox1), static_cast<QWidget*>(form.GroupBox2),
                            form.TabSheet1, form.TabSheet2, form.TabSheet3, static_cast<QWidget*>(form.GroupBox3),
                            static_cast<QWidget*>(form.GroupBox4)}) {
        // What the original layout hides (the workbench's own controls, Edit3
        // and Edit4) covers nothing.
        std::vector<QWidget*> shown;
        // Only direct children are compared, because their geometries share the parent's
        // coordinates. Deeper controls are met when their own parent's turn comes.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->isHidden())
                shown.push_back(child);
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (!isDeliberate(shown[i], shown[j])) {
                    // intersects() is true from one shared pixel on, while controls that merely
                    // touch pass: a control covering columns 8 to 16 overlaps one starting at 16
                    // but not one starting at 17.
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << name(shown[i]) << " and " << name(shown[j]);
                }
    }
}

// The places where the tests that drive the real program click hit their
// controls.
TEST(AppForm, EachPlaceTheProgramsTestsClickHitsItsControl)
{
    Shown s;
    TForm1& f = s.form;
    // The places are in the form's own coordinates, since childAt and mapFrom below both start
    // from the form.
    const struct {
        QPoint place;
        QWidget* page; // shown first, when the control is on a page
        QWidget* control;
    } cases[] = {
        {kEdit1, nullptr, f.Edit1},           {kEdit2, nullptr, f.Edit2},       {kButton4, nullptr, f.Button4},
        {kShape2, nullptr, f.Shape2},         {kStatusBar, nullptr, f.StatusBar1}, {kMemo3, f.TabSheet2, f.Memo3},
        {kMemo4, f.TabSheet3, f.Memo4},       {kButton3, f.TabSheet3, f.Button3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place.x() << "," << c.place.y());
        if (c.page)
            f.PageControl1->setCurrentWidget(c.page);
        // Lets the events of the page change be handled before the form is asked what lies at the
        // place.
        QApplication::processEvents();
        const QWidget* hit = f.childAt(c.place);
        // childAt returns the innermost widget, which for a text box may be its viewport, so a
        // descendant of the control counts as a hit too.
        EXPECT_TRUE(hit == c.control || c.control->isAncestorOf(hit));
    }
    // The tabs are not widgets of their own, so childAt cannot tell them apart. The tab bar is
    // asked instead, with the place mapped into its coordinates.
    const QTabBar* tabs = f.PageControl1->findChild<QTabBar*>();
    EXPECT_EQ(tabs->tabAt(tabs->mapFrom(&f, kReceivePage)), f.PageControl1->indexOf(f.TabSheet2));
    EXPECT_EQ(tabs->tabAt(tabs->mapFrom(&f, kSendPage)), f.PageControl1->indexOf(f.TabSheet3));
}

// The rectangles the window's cut-offs depend on: what lies past their edges
// is out of sight (SerialPanelAndHiddenReceiveControlsCannotBeSeen shows it).
TEST(AppForm, TheCutOffsLieWhereTheDesignPutsThem)
{
    TForm1 form;
    // Rectangles are x, y, width, height within the parent. Panel1 covers columns 8 to 16 and the
    // page control starts at 16, so they share one column. The page control ends at row 296 and
    // the status bar starts at 289, so its last 8 rows are covered. Moving any of these changes
    // what can be seen.
    const struct {
        QWidget* control;
        QRect geometry;
        const char* cut;
    } cases[] = {
        {form.Panel1, {8, 8, 9, 505}, "the serial panel: a strip, its controls past its right edge"},
        {form.ComboBox2, {227, 19, 77, 20}, "\"TCP Client\" loses its last letter at the right edge"},
        {form.PageControl1, {16, 48, 489, 249}, "the pages: their bottom under the status bar"},
        {form.StatusBar1, {0, 289, 506, 19}, "the status bar over the bottom of the panel and the pages"},
        {form.GroupBox3, {8, 2, 310, 307}, "the receive page's box: Button6 and chk_TcpHex below the page"},
        {form.GroupBox4, {3, 20, 502, 197}, "the send page's box: its right edge past the page's"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.cut;
}

TEST(AppForm, HasAFixedClientAreaWithoutMaximise)
{
    Shown s;
    EXPECT_EQ(s.form.size(), QSize(506, 308));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(s.form.minimumSize(), s.form.maximumSize());
    EXPECT_FALSE(s.form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(s.form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(s.form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(AppForm, SerialPanelAndHiddenReceiveControlsCannotBeSeen)
{
    Shown s;
    for (QWidget* w : {static_cast<QWidget*>(s.form.ComboBox3), static_cast<QWidget*>(s.form.Button1),
                       static_cast<QWidget*>(s.form.ComboBox1), static_cast<QWidget*>(s.form.Memo1),
                       static_cast<QWidget*>(s.form.Memo2), static_cast<QWidget*>(s.form.Button2)}) {
        // The two checks belong together: the control is not hidden, yet no part of it is in
        // sight. Hiding these controls would pass the second check but fail the first.
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->visibleRegion().isEmpty()) << w->metaObject()->className();
    }
    // A control on a page that is not current has no visible region anyway. The page is therefore
    // brought up first, and Memo3 in sight shows that it is, before Button6 and chk_TcpHex are
    // found to be cut off.
    s.form.PageControl1->setCurrentWidget(s.form.TabSheet2);
    EXPECT_FALSE(s.form.Memo3->visibleRegion().isEmpty());
    EXPECT_TRUE(s.form.Button6->visibleRegion().isEmpty());
    EXPECT_TRUE(s.form.chk_TcpHex->visibleRegion().isEmpty());
    s.form.PageControl1->setCurrentWidget(s.form.TabSheet3);
    EXPECT_FALSE(s.form.Button3->visibleRegion().isEmpty());
    EXPECT_FALSE(s.form.CheckBox1->visibleRegion().isEmpty());
}

// What the original layout lets the operator see takes a click at its middle,
// page by page; the serial panel shows as its strip at the left edge.
TEST(AppForm, EachControlInSightTakesAClickAtItsMiddle)
{
    Shown s;
    TForm1& f = s.form;
    // These stand outside the pages, so they must take a click whichever page is current; the loop
    // adds them to each page's own controls.
    const std::vector<QWidget*> always = {f.Shape2, f.Edit1, f.Edit2, f.Button4, f.ComboBox2, f.StatusBar1, f.Panel1};
    const struct {
        QWidget* page;
        std::vector<QWidget*> controls;
    } pages[] = {
        {f.TabSheet1, {f.Label1, f.Label2, f.Label3, f.Label25, f.DBNumberEditEh1, f.DBNumberEditEh2,
                       f.DBNumberEditEh3, f.Button7}},
        {f.TabSheet2, {f.GroupBox3, f.Memo3}},
        {f.TabSheet3, {f.GroupBox4, f.Memo4, f.Button3, f.CheckBox1}},
    };
    for (const auto& p : pages) {
        f.PageControl1->setCurrentWidget(p.page);
        QApplication::processEvents();
        std::vector<QWidget*> controls = always;
        controls.insert(controls.end(), p.controls.begin(), p.controls.end());
        for (QWidget* w : controls) {
            // The middle is mapped to the form's coordinates. For Panel1, 9 by 505 at 8,8, it is
            // 12,260: left of the page control at 16 and above the status bar at 289. A taller
            // panel could put its middle under the bar.
            const QWidget* hit = f.childAt(w->mapTo(&f, w->rect().center()));
            EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << w->metaObject()->className() << " at " << w->x() << ","
                                                          << w->y();
        }
    }
}

// Tab walks the window's controls as a keyboard user meets them, through the
// invisible serial panel and the hidden receive controls.
TEST(AppForm, TabReachesEveryControlInOrder)
{
    Shown s;
    TForm1& f = s.form;
    // Each Tab goes to whichever control has the focus at that moment, so one control out of order
    // usually makes the later expectations fail as well; read the first failure.
    const auto walk = [](QWidget* start, const std::vector<QWidget*>& expected) {
        start->setFocus();
        // Focus may arrive only after events are handled, and the first Tab must not be sent
        // before that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }));
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
        }
    };
    QWidget* tabs = f.PageControl1->findChild<QTabBar*>();
    // A full round on the first page, ending where it began. It passes through Memo1 and Memo2, so
    // Tab must leave those boxes and not be typed into them.
    walk(f.Edit1, {f.Edit2, f.Button4, f.ComboBox2, f.ComboBox3, f.Button1, f.ComboBox1, f.Memo1, f.Button5,
                   f.chk_ComHex, f.Memo2, f.Button2, tabs, f.DBNumberEditEh1, f.DBNumberEditEh2,
                   f.DBNumberEditEh3, f.Button7, f.Edit1});
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    // The walks on the other two pages start inside the page and stop at Edit1; the way from there
    // to the tab bar was covered above.
    walk(f.Memo3, {f.Button6, f.chk_TcpHex, f.Edit1});
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    walk(f.Memo4, {f.Button3, f.CheckBox1, f.Edit1});
}

TEST(AppForm, EnterBreaksTheLineInASendBox)
{
    Shown s;
    s.form.Memo2->setFocus();
    // The send box starts with a text of its own, which would otherwise be part of the result.
    s.form.Memo2->clear();
    QTest::keyClicks(s.form.Memo2, "ab");
    QTest::keyClick(s.form.Memo2, Qt::Key_Return);
    QTest::keyClicks(s.form.Memo2, "c");
    EXPECT_EQ(s.form.Memo2->toPlainText(), QStringLiteral("ab\nc"));
    // Enter must neither move the focus nor be taken by a button; the "c" typed after it already
    // went to the same box.
    EXPECT_TRUE(s.form.Memo2->hasFocus());
}

TEST(AppForm, AFailingHandlerShowsItsMessageAndTheProgramGoesOn)
{
    QWidget parent;
    bool after = false;
    const auto boxes = AnswerBoxes([&] {
        // Guarded gives back a callable, which is called at once. The exception must end inside it
        // as a message box; if it came out, the next line would not run and `after` would stay
        // false.
        Guarded(&parent, [] { throw std::runtime_error("'x' is not a valid integer value"); })();
        after = true;
    });
    // Stops the test here when no box came up, since the lines below index the first one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(boxes[0].title, QApplication::applicationName());
    EXPECT_TRUE(after);
}

} // namespace
