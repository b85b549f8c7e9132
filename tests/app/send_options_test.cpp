// 转义 and the checksum of each side, against real peers (a pseudo-terminal
// as COM1, a TCP peer on 127.0.0.1): what a send carries on the wire, the
// conversion error of a malformed escape, and the ways to the options in both
// layouts, kept in the preferences.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "app/preferences.h"
#include "tests/app/send_peers.h"
#include "tests/common/context_menu.h"
#include "tests/common/modal_boxes.h"

namespace {

using AppSendOptions = SendPeers;

// Picks an item by the data it carries, so the order and wording of the list do not matter. An
// invalid QVariant finds the item without data, which is how a row asks for no checksum. Data that
// no item has gives index -1, which leaves the box with nothing chosen.
void Choose(QComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }

// The rows fix the order on the wire: the converted text, its checksum, then the line ending,
// which the checksum does not cover. For the xor row 01 ^ 03 = 02, and the CR follows it; for the
// sum8 row 41 + 42 = 83. The Modbus CRC goes out low byte first (37 4B), the CCITT one high byte
// first (29 B1).
TEST_F(AppSendOptions, EscapesAndTheChecksumReachTheWire)
{
    const struct {
        Side side;
        bool hex;
        bool escapes;
        QVariant checksum; // none when not valid
        LineEnding ending;
        // Raw literals, so the backslashes reach the box as an operator would type them. In the
        // last row \x takes two digits only: \x36 is "6", and 789 stays text.
        const char* text;
        // A QByteArray made from a plain literal ends at the first zero byte, so the row that
        // sends zero bytes is built with fromHex.
        QByteArray bytes;
    } cases[] = {
        {Side::Serial, false, true, {}, LineEnding::None, R"(AT\r\n)", "AT\r\n"},
        {Side::Serial, false, false, {}, LineEnding::None, R"(AT\r\n)", R"(AT\r\n)"},
        {Side::Serial, false, false, int(Checksum::Crc16Modbus), LineEnding::None, "123456789", "123456789\x37\x4B"},
        {Side::Serial, true, false, int(Checksum::Crc16Modbus), LineEnding::CrLf, "01 03 00 00 00 02",
         QByteArray::fromHex("010300000002C40B0D0A")},
        {Side::Network, false, true, int(Checksum::Xor), LineEnding::Cr, R"(\x01\x03)", "\x01\x03\x02\r"},
        {Side::Network, true, true, int(Checksum::Sum8), LineEnding::None, "41 42", "AB\x83"},
        {Side::Network, false, true, int(Checksum::Crc16Ccitt), LineEnding::Lf, R"(12345\x36789)",
         "123456789\x29\xB1\n"},
    };
    // One form serves all rows and keeps what the row before chose, so each row sets all four
    // options, the ones it leaves off included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const bool serial = c.side == Side::Serial;
        const SideControls& options = serial ? form->ComOptions : form->TcpOptions;
        (serial ? form->chk_ComHexSend : form->CheckBox1)->setChecked(c.hex);
        options.Escapes->setChecked(c.escapes);
        Choose(options.Checksum, c.checksum);
        Choose(options.LineEnding, int(c.ending));
        QPlainTextEdit* box = serial ? form->Memo2 : form->Memo4;
        box->setPlainText(QString::fromUtf8(c.text));
        EXPECT_TRUE(AnswerBoxes([&] { (serial ? form->Button2 : form->Button3)->click(); }).empty());
        // Compared as hex text, so that a failure shows control bytes and checksums readably.
        EXPECT_EQ(SentFrom(box, c.bytes.size()).toHex(' '), c.bytes.toHex(' '));
    }
}

TEST_F(AppSendOptions, AMalformedEscapeShowsTheConversionErrorAndSendsNothing)
{
    const std::pair<QPlainTextEdit*, QPushButton*> sides[] = {{form->Memo2, form->Button2},
                                                              {form->Memo4, form->Button3}};
    for (const auto& side : sides) {
        QPlainTextEdit* const box = side.first;
        QPushButton* const button = side.second;
        (box == form->Memo2 ? form->ComOptions : form->TcpOptions).Escapes->setChecked(true);
        box->setPlainText(QStringLiteral("AT\\q"));
        const std::vector<ShownBox> shown = AnswerBoxes([&] { button->click(); });
        ASSERT_EQ(shown.size(), 1u);
        // The position counts from one and points at the backslash: A is 1, T is 2, the backslash
        // is 3.
        EXPECT_EQ(shown[0].text, QStringLiteral("'\\q' 不是有效的转义（第 3 个字符）"));
        box->setPlainText(QStringLiteral("ok\\t"));
        EXPECT_TRUE(AnswerBoxes([&] { button->click(); }).empty());
        // The two malformed sends share this stream. Had "AT" gone out before the error, these
        // three bytes would start with it.
        EXPECT_EQ(SentFrom(box, 3), "ok\t") << "nothing before it";
    }
}

// The original layout reaches the options through the send box's context
// menu, the workbench shows them beside the box, reached with Tab; either
// way the choice is kept for the next start.
TEST_F(AppSendOptions, BothLayoutsReachTheOptionsAndThePreferencesKeepThem)
{
    auto preferences = std::make_unique<Preferences>();
    form->SetPreferences(preferences.get());
    for (const SideControls* options : {&form->ComOptions, &form->TcpOptions}) {
        EXPECT_FALSE(options->Escapes->isChecked()) << "off without a preferences file";
        EXPECT_EQ(options->Checksum->currentText(), QStringLiteral("不加校验"));
        // isHidden rather than !isVisible: it tells that the control itself is hidden, whatever
        // the state of its parents.
        EXPECT_TRUE(options->Escapes->isHidden());
        EXPECT_TRUE(options->Checksum->isHidden());
    }

    // The original layout's menus.
    const struct {
        QPlainTextEdit* box;
        QPushButton* button;
        QCheckBox* hex;
        const SideControls* options;
        QString checksum;
        // The bytes for the text \t9, which is 09 39 once the escape is converted. The lrc is the
        // sum negated in eight bits: 09 + 39 = 42, and 100 - 42 = BE.
        QByteArray bytes;
    } sides[] = {
        {form->Memo2, form->Button2, form->chk_ComHexSend, &form->ComOptions, QStringLiteral("crc16-modbus"),
         "\t9\xC7\xF2"},
        {form->Memo4, form->Button3, form->CheckBox1, &form->TcpOptions, QStringLiteral("lrc"), "\t9\xBE"},
    };
    for (const auto& s : sides) {
        // The menu entry toggles the tick, so this relies on 转义 being off, as checked above.
        ASSERT_TRUE(ChooseFromContextMenu(s.box, QStringLiteral("转义")));
        ASSERT_TRUE(ChooseFromContextMenu(s.box, QStringLiteral("校验"), s.checksum));
        EXPECT_TRUE(s.options->Escapes->isChecked());
        EXPECT_EQ(s.options->Checksum->currentText(), s.checksum);
        s.box->setPlainText(QStringLiteral("\\t9"));
        EXPECT_TRUE(AnswerBoxes([&] { s.button->click(); }).empty());
        EXPECT_EQ(SentFrom(s.box, s.bytes.size()).toHex(' '), s.bytes.toHex(' '));
    }
    // A second Preferences, made while the form still runs, already finds the choices: they are
    // stored as they are made, not when the form closes.
    EXPECT_EQ(Preferences().Options(Side::Serial).checksum, Checksum::Crc16Modbus);
    EXPECT_EQ(Preferences().Options(Side::Network).checksum, Checksum::Lrc);
    EXPECT_TRUE(Preferences().Options(Side::Network).escapes);

    // The workbench's controls, from the keyboard: Tab from the hex choice
    // goes through the side's send options to 转义 and the checksum; on the
    // serial side the send button follows.
    form->ShowLayout(WindowLayout::Workbench);
    // Focus and key presses depend on the window being active, so that is waited for before the
    // first setFocus.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const auto& s : sides) {
        EXPECT_TRUE(s.options->Escapes->isVisible());
        EXPECT_TRUE(s.options->Checksum->isVisible());
        s.hex->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.hex->hasFocus(); }));
        const QWidget* group = s.box->parentWidget();
        // The limit ends the walk when the tab order never reaches 转义; the assertion after the
        // loop then reports it.
        for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != s.options->Escapes; ++tabs) {
            // The key goes to whichever widget has the focus now, since each Tab moves it on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(group->isAncestorOf(QApplication::focusWidget())) << "within the send box's group";
        }
        ASSERT_EQ(QApplication::focusWidget(), s.options->Escapes);
        // Space takes off the tick that the menu set in the first half of the test.
        QTest::keyClick(s.options->Escapes, Qt::Key_Space);
        QTest::keyClick(s.options->Escapes, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), s.options->Checksum);
        // Home goes to the first item of the list, the one for no checksum.
        QTest::keyClick(s.options->Checksum, Qt::Key_Home);
        if (s.box == form->Memo2) {
            QTest::keyClick(s.options->Checksum, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), s.button);
        }
        EXPECT_FALSE(s.options->Escapes->isChecked());
        EXPECT_EQ(s.options->Checksum->currentText(), QStringLiteral("不加校验"));
        s.box->setPlainText(QStringLiteral("\\t9"));
        EXPECT_TRUE(AnswerBoxes([&] { s.button->click(); }).empty());
        // With 转义 off the backslash, the t and the 9 go out as three bytes as typed, with no
        // checksum after them.
        EXPECT_EQ(SentFrom(s.box, 3), "\\t9");
    }
    EXPECT_EQ(Preferences().Options(Side::Serial), SideOptions{});
    // One choice that differs from the default; a next start that showed defaults alone would not
    // prove that anything was kept.
    Choose(form->TcpOptions.Checksum, int(Checksum::Crc32));

    // The next start shows what was chosen.
    form.reset();
    // The form is gone by now, so the Preferences it was given is replaced only after its last
    // use.
    preferences = std::make_unique<Preferences>();
    form = std::make_unique<TForm1>();
    form->SetPreferences(preferences.get());
    EXPECT_FALSE(form->ComOptions.Escapes->isChecked());
    EXPECT_EQ(form->ComOptions.Checksum->currentText(), QStringLiteral("不加校验"));
    EXPECT_FALSE(form->TcpOptions.Escapes->isChecked());
    EXPECT_EQ(form->TcpOptions.Checksum->currentText(), QStringLiteral("crc32"));
}

} // namespace
