// The automation panel in the window, against real peers (a pseudo-terminal
// as COM1, a TCP peer on 127.0.0.1): rules made in the editor answer and are
// kept in automation.json, a rule that cannot answer stays off, commands go
// out by double click and by their function key, a sequence shows its steps
// and how it ended, the lists come in and go out as files, and both layouts
// reach the panel.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/automation_panel.h"
#include "app/command_editor.h"
#include "app/form1.h"
#include "app/preferences.h" // WindowLayout
#include "app/rule_editor.h"
#include "app/sequence_editor.h"
#include "automation/automation_file.h"
#include "serial/comm.h"
#include "session/serial_session.h"
#include "tests/app/send_peers.h"
#include "tests/common/config_home.h"
#include "tests/common/context_menu.h"
#include "tests/common/modal_boxes.h"
#include "tests/common/saved_variable.h"

namespace {

// An upper limit in milliseconds, not a delay: qWaitFor returns as soon as its condition holds, so
// only a failing check spends the whole 20 s.
constexpr int kWaitMs = 20000;
const QString kAutomationItem = QStringLiteral("自动应答与命令");

// Opens an editor with `opener`, lets `fill` work on it while it is up, and
// closes it with OK.
template <class Editor>
void EditWith(QAbstractButton* opener, const std::function<void(Editor&)>& fill)
{
    bool seen = false;
    const std::vector<ShownBox> boxes = AnswerBoxes([&] {
        // Queued before the click, because a modal editor with an event loop of its own holds
        // click() until it closes; the timer then fires inside that loop.
        QTimer::singleShot(0, [&] {
            // Null when no modal widget is up or it is of another type. `seen` then stays false
            // and the check at the end of EditWith reports it.
            auto* editor = dynamic_cast<Editor*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            seen = true;
            fill(*editor);
            QPushButton* ok = editor->Buttons->button(QDialogButtonBox::Ok);
            // click() does nothing on a disabled button, so the editor would stay up and the test
            // would hang. Rejecting it turns that into a plain failure.
            if (ok->isEnabled()) {
                ok->click();
            } else {
                ADD_FAILURE() << "OK is disabled";
                editor->reject();
            }
        });
        opener->click();
    });
    EXPECT_TRUE(seen) << "the editor opened";
    EXPECT_TRUE(boxes.empty());
}

// The entry is found by its data, not by the text shown. A key that is not in the box gives -1,
// which leaves nothing chosen.
void ChooseKey(QComboBox* box, const QString& key) { box->setCurrentIndex(box->findData(key)); }

// A saved command, made in the editor.
void NewCommand(AutomationPanel& panel, const QString& name, const QString& side, const QString& text)
{
    EditWith<CommandEditor>(panel.Commands.New, [&](CommandEditor& editor) {
        editor.Name->setText(name);
        ChooseKey(editor.Side, side);
        editor.Text->setPlainText(text);
    });
}

// A row or item that is not there reads as empty text, so a wait can poll a cell before its row
// exists.
QString Cell(const QTableWidget* list, int row, int column)
{
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}

// A double click on the row as a mouse makes it: a click, and a second
// press that is a double click.
void DoubleClick(QTableWidget* list, int row)
{
    // The rectangle is in the viewport's coordinates, so the events go to the viewport and not to
    // the table. The row needs an item in column 1, or there is nothing to aim at.
    const QPoint at = list->visualItemRect(list->item(row, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A file that cannot be opened gives the same empty array as an empty one, so a test for absence
// has to use QFile::exists().
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is made first, as opening a file does not create missing folders. A failed
// ASSERT_TRUE leaves only this helper: the test that called it goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AppAutomationPeers : public SendPeers {
protected:
    // Bound while the fixture is constructed, so `form` has to exist once the SendPeers
    // constructor is done; making it in SetUp() would be too late.
    AutomationPanel& panel = *form->Automation;
};

// One body runs for both channels: `say` and `heard` hide whether the peer is the pseudo-terminal
// or the TCP socket. Each pass adds a rule and leaves it on, so `row` is both the new rule's row
// and the number of rules before it.
TEST_F(AppAutomationPeers, ARuleMadeInTheEditorAnswersThePeerCountsItsHitsAndIsKept)
{
    const struct {
        QString channel;
        std::function<void(const QByteArray&)> say; // the peer sends
        std::function<QByteArray(qsizetype)> heard; // what reached the peer
    } cases[] = {
        {QStringLiteral("serial"), [&](const QByteArray& bytes) { pair.Write(bytes); },
         [&](qsizetype count) { return pair.Read(count); }},
        {QStringLiteral("tcp-client"), [&](const QByteArray& bytes) { peer.accepted->write(bytes); },
         [&](qsizetype count) { return peer.Read(count); }},
    };
    EXPECT_EQ(form->Comm1->ReadIntervalTimeout(), 10u);
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel.toStdString());
        EditWith<RuleEditor>(panel.Rules.New, [&](RuleEditor& editor) {
            editor.Name->setText(QStringLiteral("ping ") + c.channel);
            ChooseKey(editor.Channel, c.channel);
            ChooseKey(editor.MatchKind, QStringLiteral("regex"));
            editor.MatchText->setText(QStringLiteral("^PING (\\d+)$"));
            editor.Delimiter->setCurrentText(QStringLiteral("CR LF"));
            editor.Reply->setText(QStringLiteral("PONG $1 #{counter};"));
            EXPECT_TRUE(editor.Error->isHidden()) << editor.Error->text().toStdString();
            EXPECT_TRUE(editor.On->isChecked());
        });
        // Two frames in one write, so the delimiter has to split them. The anchored pattern fits
        // only a frame without its CR LF. $1 is 7, then 8, and the counter 1, then 2, which gives
        // "PONG 7 #1;PONG 8 #2;". The second channel expects #1 again, so rules do not share a
        // counter.
        c.say("PING 7\r\nPING 8\r\n");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Cell(panel.Rules.List, row, AutomationPanel::kRuleHits) == QStringLiteral("2"); }, kWaitMs))
            << Cell(panel.Rules.List, row, AutomationPanel::kRuleHits).toStdString();
        const QByteArray answer = "PONG 7 #1;PONG 8 #2;";
        EXPECT_EQ(c.heard(answer.size()), answer);

        // Read back from the disk while the window is still open: OK in the editor has to be
        // enough to save the lists.
        const AutomationLists kept = LoadAutomation(AutomationPath()).lists;
        EXPECT_EQ(kept, panel.Lists());
        ASSERT_EQ(kept.rules.size(), std::size_t(row) + 1);
        const ReplyRule& rule = kept.rules.back();
        EXPECT_EQ(rule.channel, c.channel);
        EXPECT_EQ(rule.match, QJsonObject({{QStringLiteral("regex"), QStringLiteral("^PING (\\d+)$")}}));
        EXPECT_EQ(rule.frame.delimiter, "\r\n");
        EXPECT_TRUE(rule.on);
        ++row;
    }
    // While a rule answers the serial port its reads end 1 ms after their
    // last byte, so that a reply leaves at once; then 10 ms again.
    EXPECT_EQ(form->Comm1->ReadIntervalTimeout(), SerialSession::kQuickReadIntervalMs);
    // Row 0 is the serial rule. The tcp-client rule stays on, so the return to 10 ms also shows
    // that a rule on another channel does not keep the serial reads quick.
    QTableWidgetItem* on = panel.Rules.List->item(0, AutomationPanel::kRuleOn);
    on->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.Lists().rules[0].on; }, kWaitMs));
    EXPECT_EQ(form->Comm1->ReadIntervalTimeout(), 10u);
}

TEST(AppAutomation, ARegexThatDoesNotParseIsShownAndTheRuleCannotBeTurnedOn)
{
    ConfigHome home;
    TForm1 form;
    AutomationPanel& panel = *form.Automation;
    EditWith<RuleEditor>(panel.Rules.New, [&](RuleEditor& editor) {
        editor.Name->setText(QStringLiteral("broken"));
        ChooseKey(editor.MatchKind, QStringLiteral("regex"));
        editor.Reply->setText(QStringLiteral("OK"));
        editor.MatchText->setText(QStringLiteral("(unclosed"));
        EXPECT_TRUE(editor.Error->isVisible());
        EXPECT_TRUE(editor.Error->text().contains(QStringLiteral("正则表达式"))) << editor.Error->text().toStdString();
        EXPECT_FALSE(editor.On->isEnabled());
        EXPECT_FALSE(editor.On->isChecked());
        // Mended, the rule may be on again, as it was asked to be.
        editor.MatchText->setText(QStringLiteral("(closed)"));
        EXPECT_FALSE(editor.Error->isVisible());
        EXPECT_TRUE(editor.On->isEnabled());
        EXPECT_TRUE(editor.On->isChecked());
        // Broken again just before EditWith presses OK. OK has to be enabled for that, so a rule
        // with a bad pattern can be kept, only not turned on.
        editor.MatchText->setText(QStringLiteral("(unclosed"));
    });
    ASSERT_EQ(panel.Lists().rules.size(), 1u);
    EXPECT_FALSE(panel.Lists().rules[0].on) << "OK keeps it off";

    QTableWidgetItem* on = panel.Rules.List->item(0, AutomationPanel::kRuleOn);
    // The row offers no tick box, so the next step sets the state from code to reach the panel's
    // own refusal.
    EXPECT_FALSE(on->flags() & Qt::ItemIsUserCheckable);
    on->setCheckState(Qt::Checked); // as a tick would, were one offered
    // The item is looked up at each poll instead of through `on`, which would dangle if the panel
    // filled the row with new items.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel.Rules.List->item(0, AutomationPanel::kRuleOn)->checkState() == Qt::Unchecked; }));
    EXPECT_FALSE(panel.Lists().rules[0].on);
    // at() raises on an empty list, so a file that lost the rule fails the test instead of reading
    // past the end.
    EXPECT_FALSE(LoadAutomation(AutomationPath()).lists.rules.at(0).on);
    EXPECT_TRUE(form.StatusBar1->PanelText(0).contains(QStringLiteral("正则表达式")))
        << form.StatusBar1->PanelText(0).toStdString();
}

// A rule answering a flood of frames is paused; its row says so, and ticking
// it again lets it answer.
TEST_F(AppAutomationPeers, APausedRuleSaysSoAndTickingItResumesIt)
{
    EditWith<RuleEditor>(panel.Rules.New, [&](RuleEditor& editor) {
        editor.Name->setText(QStringLiteral("echo"));
        ChooseKey(editor.Channel, QStringLiteral("serial"));
        ChooseKey(editor.MatchKind, QStringLiteral("exact"));
        editor.MatchText->setText(QStringLiteral("x"));
        editor.Delimiter->setCurrentText(QStringLiteral("LF"));
        editor.Reply->setText(QStringLiteral("y"));
    });
    // 200 frames more than the limit, so the pause has to come while there are still frames the
    // rule would match.
    pair.Write(QByteArray("x\n").repeated(RuleEngine::kRunawayReplies + 200));
    const auto hits = [&] { return Cell(panel.Rules.List, 0, AutomationPanel::kRuleHits); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return hits().contains(QStringLiteral("已暂停")); }, kWaitMs))
        << hits().toStdString();
    // Every frame up to the limit has its one-byte reply: the pause does not take back answers
    // already due.
    EXPECT_EQ(pair.Read(RuleEngine::kRunawayReplies), QByteArray(RuleEngine::kRunawayReplies, 'y'));
    QTableWidgetItem* on = panel.Rules.List->item(0, AutomationPanel::kRuleOn);
    EXPECT_EQ(on->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->StatusBar1->PanelText(0).contains(QStringLiteral("已暂停")));

    on->setCheckState(Qt::Checked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hits().contains(QStringLiteral("已暂停")); }));
    EXPECT_TRUE(panel.Lists().rules[0].on);
    pair.Write("x\n");
    // With a limit of N, the N + 200 frames count as N hits and the one sent after the tick makes
    // N + 1. So frames that met a paused rule are not counted, and resuming does not start the
    // count again.
    const QString answered = QString::number(RuleEngine::kRunawayReplies + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hits().startsWith(answered); }, kWaitMs)) << hits().toStdString();
    EXPECT_EQ(pair.Read(1), "y");
}

TEST(AppAutomation, ADamagedFileIsKeptAsideAndSaidOnceAndNothingIsWrittenAtStart)
{
    ConfigHome home;
    const QString path = AutomationPath();
    // JSON that breaks off inside the first rule, so no part of it can be taken as a list.
    const QByteArray damaged = R"({"rules": [{"name": )";
    WriteFile(path, damaged);
    {
        // The inner scope destroys this window before the files are looked at and before the next
        // one starts, as two runs of the program would.
        TForm1 form;
        const QString notice = form.StatusBar1->PanelText(0);
        EXPECT_TRUE(notice.contains(QStringLiteral("automation.json.bad"))) << notice.toStdString();
        EXPECT_TRUE(form.Automation->Lists().rules.empty());
    }
    EXPECT_EQ(FileBytes(path + QStringLiteral(".bad")), damaged);
    // The damaged file was moved, not copied. That is why the next start finds no file and has
    // nothing to report.
    EXPECT_FALSE(QFile::exists(path));

    TForm1 next;
    EXPECT_EQ(next.StatusBar1->PanelText(0), QString()) << "said once";
    // Closing is part of the check: neither the start nor the close may write lists that nobody
    // changed.
    next.close();
    EXPECT_FALSE(QFile::exists(path)) << "no list changed, no file";
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad.2")));
}

// The lists stay as changed when the file cannot be written, and the status
// bar says so.
TEST(AppAutomation, AFailedSaveIsShownInTheStatusBar)
{
    QTemporaryDir folder;
    // A plain file stands where a folder is needed, so the settings folder below it cannot be
    // made. Unlike a read-only folder, this fails for root as well.
    const QString plain = folder.filePath(QStringLiteral("plain"));
    WriteFile(plain, "a file, not a folder");
    SavedVariable saved("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (plain + QStringLiteral("/config")).toLocal8Bit());
    TForm1 form;
    NewCommand(*form.Automation, QStringLiteral("version"), QStringLiteral("serial"), QStringLiteral("AT"));
    EXPECT_EQ(form.Automation->Lists().commands.size(), 1u);
    EXPECT_TRUE(form.StatusBar1->PanelText(0).startsWith(QStringLiteral("自动应答与命令未能保存：")))
        << form.StatusBar1->PanelText(0).toStdString();
}

TEST_F(AppAutomationPeers, ACommandGoesOutByDoubleClickAndByItsFunctionKey)
{
    NewCommand(panel, QStringLiteral("version"), QStringLiteral("serial"), QStringLiteral("AT+VER?"));
    EditWith<CommandEditor>(panel.Commands.New, [&](CommandEditor& editor) {
        editor.Name->setText(QStringLiteral("hi"));
        ChooseKey(editor.Side, QStringLiteral("network"));
        editor.Text->setPlainText(QStringLiteral("48 49"));
        editor.Hex->setChecked(true);
        // The hex text gives 48 49, which is "HI", and 0x48 + 0x49 = 0x91. With CR LF the peer
        // gets 48 49 91 0D 0A. The sum is taken over the data only and goes before the ending;
        // with the ending counted in it would be 0xA8.
        ChooseKey(editor.Checksum, QStringLiteral("sum8"));
        editor.Ending->setCurrentIndex(editor.Ending->findData(int(LineEnding::CrLf)));
    });
    // The keys follow the order of the rows: the first command has F1, the second F2.
    EXPECT_EQ(Cell(panel.Commands.List, 0, 0), QStringLiteral("F1"));
    EXPECT_EQ(Cell(panel.Commands.List, 1, 0), QStringLiteral("F2"));
    form->ShowAutomationDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->AutomationDialog));
    panel.Pages->setCurrentIndex(1);
    QTableWidget* list = panel.Commands.List;
    // A double click is aimed by coordinates, so the list has to be on screen and laid out before
    // the rows have a place to click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->visualItemRect(list->item(1, 1)).isValid(); }));

    // The second row goes first and each row has its own peer, so a click that sent the wrong row
    // would show up at the wrong end.
    DoubleClick(list, 1);
    EXPECT_EQ(peer.Read(5), "HI\x91\r\n");
    DoubleClick(list, 0);
    // Seven bytes and no more are expected: a new command adds no checksum or ending unless one is
    // chosen.
    EXPECT_EQ(pair.Read(7), "AT+VER?");

    // The keys work in the window and in the panel's own.
    const struct {
        QWidget* window;
        Qt::Key key;
    } presses[] = {{form.get(), Qt::Key_F1}, {form->AutomationDialog, Qt::Key_F2}};
    for (const auto& press : presses) {
        press.window->activateWindow();
        QApplication::setActiveWindow(press.window);
        // The key has to reach an active window, as Qt does not fire window shortcuts in an
        // inactive one. F1 pressed in the main window sends to the serial port, F2 in the dialog
        // to the TCP peer.
        ASSERT_TRUE(QTest::qWaitForWindowActive(press.window));
        QTest::keyClick(press.window, press.key);
    }
    EXPECT_EQ(pair.Read(7), "AT+VER?");
    EXPECT_EQ(peer.Read(5), "HI\x91\r\n");

    // Port closed: the status bar says why nothing went out.
    EXPECT_TRUE(AnswerBoxes([&] { form->Button1->click(); }).empty());
    // The click on Button1 has closed the port, so the same F1 that worked above now has to fail
    // with a reason.
    QTest::keyClick(form->AutomationDialog, Qt::Key_F1);
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("命令“version”未发出：串口未打开"));
}

TEST_F(AppAutomationPeers, ASequenceRunShowsTheStepUnderWayAndHowItEnded)
{
    NewCommand(panel, QStringLiteral("version"), QStringLiteral("serial"), QStringLiteral("AT"));
    EditWith<SequenceEditor>(panel.Sequences.New, [&](SequenceEditor& editor) {
        editor.Name->setText(QStringLiteral("boot"));
        editor.AddStep->click(); // sends the first command
        editor.AddStep->click();
        QTableWidget* steps = editor.Steps;
        // A failed ASSERT leaves only this lambda; EditWith still presses OK, and the checks after
        // it run.
        ASSERT_EQ(steps->rowCount(), 2);
        // The kind is set before the other cells are touched, and each cell is fetched anew, so it
        // does not matter whether a change of kind replaces the widgets of its row.
        static_cast<QComboBox*>(steps->cellWidget(1, SequenceEditor::kKindColumn))
            ->setCurrentIndex(SequenceEditor::kWaitForMatch);
        ChooseKey(static_cast<QComboBox*>(steps->cellWidget(1, SequenceEditor::kMatchKindColumn)),
                  QStringLiteral("contains"));
        static_cast<QLineEdit*>(steps->cellWidget(1, SequenceEditor::kMatchTextColumn))->setText(QStringLiteral("OK"));
        static_cast<QSpinBox*>(steps->cellWidget(1, SequenceEditor::kMsColumn))->setValue(2000);
    });
    ASSERT_EQ(panel.Lists().sequences.size(), 1u);
    EXPECT_EQ(panel.Lists().sequences[0].steps.size(), 2u);
    // The sequence to run is the current row, so it is chosen before Run is clicked.
    panel.Sequences.List->setCurrentCell(0, 0);
    EXPECT_EQ(panel.Rounds->value(), 1);

    // No answer: the wait times out, in red.
    panel.Run->click();
    // Checked without a wait: by the time click() returns, step 1 has been sent and the run stands
    // at step 2.
    EXPECT_TRUE(panel.RunState->text().startsWith(QStringLiteral("第 1 轮 第 2 步：等待")))
        << panel.RunState->text().toStdString();
    EXPECT_FALSE(panel.Run->isEnabled());
    EXPECT_EQ(pair.Read(2), "AT");
    // Run is disabled while a sequence is under way, so its return marks the end, whether good or
    // bad. The step gives up after 2000 ms, well inside the limit of this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.Run->isEnabled(); }, kWaitMs));
    EXPECT_TRUE(panel.RunState->text().contains(QStringLiteral("超时"))) << panel.RunState->text().toStdString();
    EXPECT_TRUE(panel.RunState->styleSheet().contains(QStringLiteral("color")));

    // Answered, twice over two rounds: done.
    panel.Rounds->setValue(2);
    panel.Run->click();
    for (int round = 1; round <= 2; ++round) {
        const QString waiting = QStringLiteral("第 %1 轮 第 2 步").arg(round);
        // The answer is sent only once this round is seen waiting at step 2. Sent earlier, it
        // could arrive before the wait began and go unmatched.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.RunState->text().startsWith(waiting); }, kWaitMs))
            << panel.RunState->text().toStdString();
        EXPECT_EQ(pair.Read(2), "AT") << round;
        pair.Write("OK\r\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.Run->isEnabled(); }, kWaitMs));
    // The text names the finished sequence, and the next check makes sure the red of the failed
    // run is gone.
    EXPECT_EQ(panel.RunState->text(), QStringLiteral("序列“boot”已完成"));
    EXPECT_FALSE(panel.RunState->styleSheet().contains(QStringLiteral("color")));
}

TEST(AppAutomation, ImportAddsEntriesABadFileChangesNothingAndAnExportImportsBackEqual)
{
    ConfigHome home;
    QTemporaryDir files;
    const QString good = files.filePath(QStringLiteral("good.json"));
    WriteFile(good,
              R"({"rules": [{"name": "r", "channel": "serial", "match": {"contains": "A"}, "reply": {"text": "B"}}],
                        "commands": [{"name": "c", "side": "network", "hex": "01 02", "checksum": "crc16-modbus"}],
                        "sequences": [{"name": "s", "side": "serial", "steps": [{"command": "c"}, {"wait_ms": 5}]}]})");
    const QString bad = files.filePath(QStringLiteral("bad.json"));
    WriteFile(bad, R"({"rules": [)");
    const QString exported = files.filePath(QStringLiteral("exported.json"));

    TForm1 form;
    AutomationPanel& panel = *form.Automation;
    // The same file twice: the counts go from 1 to 2 in each list, so an import adds its entries
    // and does not merge those with equal names.
    for (int times = 1; times <= 2; ++times) {
        EXPECT_TRUE(AnswerBoxes([&] { panel.Import->click(); }, good).empty());
        EXPECT_EQ(panel.Lists().rules.size(), std::size_t(times));
        EXPECT_EQ(panel.Lists().commands.size(), std::size_t(times));
        EXPECT_EQ(panel.Lists().sequences.size(), std::size_t(times));
    }
    EXPECT_EQ(LoadAutomation(AutomationPath()).lists, panel.Lists());

    const AutomationLists before = panel.Lists();
    // The file's bytes are compared as well as the lists, so a refused import may not even rewrite
    // the file in another form.
    const QByteArray kept = FileBytes(AutomationPath());
    const std::vector<ShownBox> refused = AnswerBoxes([&] { panel.Import->click(); }, bad);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].text.contains(bad)) << refused[0].text.toStdString();
    EXPECT_EQ(panel.Lists(), before);
    EXPECT_EQ(FileBytes(AutomationPath()), kept);

    EXPECT_TRUE(AnswerBoxes([&] { panel.Export->click(); }, exported).empty());
    // Made only after the checks on the first window's file.
    ConfigHome elsewhere; // another operator's window, with lists of its own
    TForm1 other;
    // The second window starts empty, so the equality below can come from the import alone.
    // `before` holds two of each entry, and both copies have to survive the export.
    EXPECT_TRUE(other.Automation->Lists().rules.empty());
    EXPECT_TRUE(AnswerBoxes([&] { other.Automation->Import->click(); }, exported).empty());
    EXPECT_EQ(other.Automation->Lists(), before);
}

TEST(AppAutomation, TheWorkbenchShowsThePanelBesideThePagesAndTheOriginalLayoutInADialog)
{
    ConfigHome home;
    TForm1 form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    AutomationPanel* panel = form.Automation;
    // Activates the window each time, because a dialog opened earlier may have taken the focus
    // from it.
    const auto pressKeys = [&] {
        QApplication::setActiveWindow(&form);
        QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    };

    // The original layout: the menu and the keys open the dialog, which
    // gives the panel back when it closes.
    for (const auto& open : std::vector<std::function<void()>>{
             [&] { EXPECT_TRUE(ChooseFromContextMenu(form.StatusBar1, kAutomationItem)); }, pressKeys}) {
        open();
        ASSERT_TRUE(form.AutomationDialog);
        EXPECT_TRUE(form.AutomationDialog->isVisible());
        EXPECT_FALSE(form.AutomationDialog->isModal());
        EXPECT_EQ(panel->window(), form.AutomationDialog.data());
        EXPECT_TRUE(panel->isVisible());
        form.AutomationDialog->close();
        // The panel is a child of the window again, so the end of the dialog does not delete it
        // with the dialog's own children.
        EXPECT_EQ(panel->parentWidget(), &form);
        EXPECT_FALSE(panel->isVisible());
    }

    // The workbench takes the panel from an open dialog and shows it at the
    // right of the pages; the menu and the keys hide and show it.
    form.ShowAutomationDialog();
    form.ShowLayout(WindowLayout::Workbench);
    // The pointer turns null when the dialog is deleted, which may wait for the event loop, hence
    // the wait and not a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.AutomationDialog; }, kWaitMs));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->window(), &form);
    // Lets the new layout take effect before positions are read.
    QApplication::processEvents();
    // The right edge of GroupBox3 in the window's coordinates: a box at x = 10 that is 300 wide
    // ends at 310, and the panel has to start there or further right.
    EXPECT_GE(panel->x(), form.GroupBox3->mapTo(&form, QPoint(form.GroupBox3->width(), 0)).x());
    // The panel is shown at this point, so the first toggle hides it. The menu hides it, the keys
    // show it, and the menu hides it again.
    for (const bool shown : {false, true, false}) {
        if (shown)
            pressKeys();
        else
            EXPECT_TRUE(ChooseFromContextMenu(form.StatusBar1, kAutomationItem));
        EXPECT_EQ(panel->isVisible(), shown);
        EXPECT_EQ(form.AutomationPanelShown(), shown);
    }
    // The loop left the panel hidden, so it is turned on before the layouts change. The original
    // layout then shows neither panel nor dialog, and the workbench brings the panel back without
    // being asked.
    form.ShowAutomationPanel(true);
    form.ShowLayout(WindowLayout::Original);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(form.AutomationDialog);
    form.ShowLayout(WindowLayout::Workbench);
    EXPECT_TRUE(panel->isVisible()) << "the choice holds";
}

} // namespace
