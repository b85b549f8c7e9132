// The main window as it comes up: controls, their places, what can be seen,
// and the keyboard focus order.
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "tests/common/modal_boxes.h"

namespace {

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
    EXPECT_EQ(form.ComboBox2->itemText(2), QStringLiteral("UDP "));
    EXPECT_EQ(form.StatusBar1->PanelText(0), QString());
    EXPECT_EQ(form.StatusBar1->PanelText(1), QString());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("172.20.10.254"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("7799"));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("172.20.71.2"));
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("9999"));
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
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form.Memo3->toPlainText().isEmpty());
    EXPECT_FALSE(form.Memo2->toPlainText().isEmpty());
    EXPECT_TRUE(form.Memo2->toPlainText().endsWith(u'\n'));
    EXPECT_EQ(form.Memo2->toPlainText(), form.Memo4->toPlainText());
    EXPECT_FALSE(form.chk_ComHex->isChecked());
    EXPECT_FALSE(form.chk_TcpHex->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Button5->property("Tag").toInt(), 1);
    EXPECT_EQ(form.Button6->property("Tag").toInt(), 2);
}

TEST(AppForm, ControlsStandWhereTheLayoutPutsThem)
{
    TForm1 form;
    const struct {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
    } cases[] = {
        {form.Shape2, &form, {51, 19, 20, 20}},
        {form.Edit1, &form, {75, 19, 89, 20}},
        {form.Edit2, &form, {174, 19, 45, 20}},
        {form.Button4, &form, {311, 17, 146, 25}},
        {form.StatusBar1, &form, {0, 289, 506, 19}},
        {form.ComboBox2, &form, {227, 19, 77, 20}},
        {form.Panel1, &form, {8, 8, 9, 505}},
        {form.PageControl1, &form, {16, 48, 489, 249}},
        {form.Shape1, form.Panel1, {19, 19, 20, 20}},
        {form.ComboBox3, form.Panel1, {134, 19, 75, 20}},
        {form.Button1, form.Panel1, {219, 17, 75, 25}},
        {form.ComboBox1, form.Panel1, {49, 19, 75, 20}},
        {form.GroupBox1, form.Panel1, {10, 56, 289, 307}},
        {form.Memo1, form.GroupBox1, {12, 19, 265, 245}},
        {form.Button5, form.GroupBox1, {194, 271, 75, 25}},
        {form.chk_ComHex, form.GroupBox1, {72, 276, 105, 17}},
        {form.GroupBox2, form.Panel1, {10, 368, 289, 137}},
        {form.Memo2, form.GroupBox2, {12, 19, 265, 77}},
        {form.Button2, form.GroupBox2, {194, 103, 75, 25}},
        {form.Label1, form.TabSheet1, {24, 24, 48, 12}},
        {form.Label25, form.TabSheet1, {32, 168, 42, 12}},
        {form.DBNumberEditEh1, form.TabSheet1, {104, 24, 121, 20}},
        {form.DBNumberEditEh3, form.TabSheet1, {104, 72, 121, 20}},
        {form.Button7, form.TabSheet1, {40, 120, 75, 25}},
        {form.GroupBox3, form.TabSheet2, {8, 2, 310, 307}},
        {form.Memo3, form.GroupBox3, {12, 19, 285, 245}},
        {form.Button6, form.GroupBox3, {214, 271, 75, 25}},
        {form.chk_TcpHex, form.GroupBox3, {96, 276, 105, 17}},
        {form.GroupBox4, form.TabSheet3, {3, 20, 502, 197}},
        {form.Memo4, form.GroupBox4, {12, 19, 285, 62}},
        {form.Button3, form.GroupBox4, {214, 103, 75, 25}},
        {form.Edit3, form.GroupBox4, {19, 91, 89, 20}},
        {form.Edit4, form.GroupBox4, {118, 91, 45, 20}},
        {form.CheckBox1, form.GroupBox4, {16, 112, 105, 17}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->parentWidget(), c.parent) << c.control->metaObject()->className();
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.control->metaObject()->className();
    }
}

TEST(AppForm, HasAFixedClientAreaWithoutMaximise)
{
    Shown s;
    EXPECT_EQ(s.form.size(), QSize(506, 308));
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
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->visibleRegion().isEmpty()) << w->metaObject()->className();
    }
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
    const auto walk = [](QWidget* start, const std::vector<QWidget*>& expected) {
        start->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }));
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
        }
    };
    QWidget* tabs = f.PageControl1->findChild<QTabBar*>();
    walk(f.Edit1, {f.Edit2, f.Button4, f.ComboBox2, f.ComboBox3, f.Button1, f.ComboBox1, f.Memo1, f.Button5,
                   f.chk_ComHex, f.Memo2, f.Button2, tabs, f.DBNumberEditEh1, f.DBNumberEditEh2,
                   f.DBNumberEditEh3, f.Button7, f.Edit1});
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    walk(f.Memo3, {f.Button6, f.chk_TcpHex, f.Edit1});
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    walk(f.Memo4, {f.Button3, f.CheckBox1, f.Edit1});
}

TEST(AppForm, EnterBreaksTheLineInASendBox)
{
    Shown s;
    s.form.Memo2->setFocus();
    s.form.Memo2->clear();
    QTest::keyClicks(s.form.Memo2, "ab");
    QTest::keyClick(s.form.Memo2, Qt::Key_Return);
    QTest::keyClicks(s.form.Memo2, "c");
    EXPECT_EQ(s.form.Memo2->toPlainText(), QStringLiteral("ab\nc"));
    EXPECT_TRUE(s.form.Memo2->hasFocus());
}

TEST(AppForm, AFailingHandlerShowsItsMessageAndTheProgramGoesOn)
{
    QWidget parent;
    bool after = false;
    const auto boxes = AnswerBoxes([&] {
        Guarded(&parent, [] { throw std::runtime_error("'x' is not a valid integer value"); })();
        after = true;
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(boxes[0].title, QApplication::applicationName());
    EXPECT_TRUE(after);
}

} // namespace
