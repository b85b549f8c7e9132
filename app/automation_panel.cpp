/*
 * Builds a tabbed widget of rules, commands and sequences and keeps it in step with lists_, the
 * one copy the panel works from. An edit copies lists_, alters the copy and hands it to Change,
 * which passes altered rules to the engine, refills the tables and saves. A table row is also the
 * index into its vector and into the engine's rules, so the engine must have the rules before the
 * tables are drawn. The engine and a sequence run report back through callbacks set here; sending
 * and status texts leave through Send and OnStatus, which the owner sets.
 */
#include "app/automation_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "app/automation_fields.h"
#include "app/command_editor.h"
#include "app/rule_editor.h"
#include "app/sequence_editor.h"
#include "automation/automation_file.h"
#include "automation/sequence_run.h"
#include "codec/line_ending.h"

namespace {

constexpr int kHitsShownEveryMs = 250;
constexpr int kMostRounds = 1'000'000;
constexpr int kButtonsInARow = 3;
constexpr int kWidestColumn = 240;
// Beside the workbench's status bar, the panel reaches the window's bottom.
constexpr int kBottomMargin = 4;
// The panel's width where there is room; it needs less.
constexpr int kRoomyWidth = 420;
const QString kFileFilter = QStringLiteral("JSON 文件 (*.json);;所有文件 (*)");

// A page with its list over its buttons, three in a row, so that the panel
// fits beside the workbench's pages: 新建, 编辑, 删除, 上移, 下移 and the
// page's own `more`.
AutomationListPage MakeListPage(QWidget* page, const QStringList& columns, std::initializer_list<QWidget*> more = {})
{
    AutomationListPage p{};
    p.List = new QTableWidget(0, int(columns.size()), page);
    p.List->setHorizontalHeaderLabels(columns);
    p.List->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.List->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops typing into cells only; the rules' check boxes still toggle, since that depends on the
    // item's flags.
    p.List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.List->verticalHeader()->hide();
    p.List->horizontalHeader()->setStretchLastSection(true);
    p.List->horizontalHeader()->setMaximumSectionSize(kWidestColumn); // the whole text is in the tooltip
    // Tab then leaves the list for the buttons instead of walking through its cells.
    p.List->setTabKeyNavigation(false);
    p.List->setWordWrap(false);
    p.New = new QPushButton(QStringLiteral("新建(&N)"), page);
    p.Edit = new QPushButton(QStringLiteral("编辑(&E)"), page);
    p.Delete = new QPushButton(QStringLiteral("删除(&D)"), page);
    p.Up = new QPushButton(QStringLiteral("上移(&U)"), page);
    p.Down = new QPushButton(QStringLiteral("下移(&W)"), page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(p.List, 1);
    std::vector<QWidget*> all{p.New, p.Edit, p.Delete, p.Up, p.Down};
    all.insert(all.end(), more);
    auto* buttons = new QGridLayout;
    // Fills row by row: with three in a row, index 4 (下移) lands in row 1, column 1, and a sixth
    // button completes that row.
    for (int i = 0; i < int(all.size()); ++i)
        buttons->addWidget(all[std::size_t(i)], i / kButtonsInARow, i % kButtonsInARow);
    // The empty column after the last button takes the spare width, so the buttons keep together
    // at the left.
    buttons->setColumnStretch(kButtonsInARow, 1);
    layout->addLayout(buttons);
    return p;
}

// The table owns the item once setItem has taken it, and deletes it when the next refill puts
// another in its place.
QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

// A list's rows again, keeping the row chosen if there still is one.
void Refill(QTableWidget* list, int rows, const std::function<void(int row)>& fill)
{
    // Setting items emits itemChanged. Unblocked, each refilled tick cell would pass for a click
    // and queue RuleTicked, which can call Change and so refill the list again.
    const QSignalBlocker quiet(list);
    const int current = list->currentRow();
    list->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        fill(row);
    list->resizeColumnsToContents();
    // With no row chosen, current is -1 and the first row gets chosen; after the last of three
    // rows is deleted, 2 is clamped to 1. An empty list is left out because clamp needs its upper
    // bound not below the lower.
    if (rows > 0)
        list->setCurrentCell(std::clamp(current, 0, rows - 1), 0);
}

} // namespace

// Each page's buttons, for its list: a new item goes after the chosen one.
template <class Item, class Editor>
void AutomationPanel::WirePage(AutomationListPage& page, std::vector<Item> AutomationLists::*list, Editor edit)
{
    // The lambdas keep the table pointer and the pointer to member, which picks the vector inside
    // whichever AutomationLists it is applied to. `edit` returns the finished item, or nothing
    // when the operator cancels.
    QTableWidget* table = page.List;
    const auto editChosen = [this, table, list, edit] {
        const int row = table->currentRow();
        if (row < 0 || row >= int((lists_.*list).size()))
            return;
        if (const std::optional<Item> edited = edit((lists_.*list)[std::size_t(row)])) {
            // A copy is altered, not lists_ itself, because Change compares the old rules with the
            // new to decide whether the engine must restart.
            AutomationLists lists = lists_;
            (lists.*list)[std::size_t(row)] = *edited;
            Change(lists);
        }
    };
    connect(page.New, &QPushButton::clicked, this, [this, table, list, edit] {
        if (const std::optional<Item> made = edit(Item{})) {
            AutomationLists lists = lists_;
            // With row 1 chosen the item goes in at 2; with none chosen, -1 + 1 puts it at the
            // top.
            const int at = std::min(table->currentRow() + 1, int((lists.*list).size()));
            (lists.*list).insert((lists.*list).begin() + at, *made);
            Change(lists);
            // The refill kept the old row number, so the new item has to be chosen here.
            table->setCurrentCell(at, 0);
        }
    });
    connect(page.Edit, &QPushButton::clicked, this, editChosen);
    connect(page.Delete, &QPushButton::clicked, this, [this, table, list] {
        const int row = table->currentRow();
        if (row < 0 || row >= int((lists_.*list).size()))
            return;
        AutomationLists lists = lists_;
        (lists.*list).erase((lists.*list).begin() + row);
        Change(lists);
    });
    for (const auto& [button, by] : {std::pair(page.Up, -1), std::pair(page.Down, 1)})
        connect(button, &QPushButton::clicked, this, [this, table, list, by] {
            const int row = table->currentRow();
            const int to = row + by;
            // The row needs its own test: with none chosen, -1 + 1 gives a target of 0, which
            // would pass the other two.
            if (row < 0 || to < 0 || to >= int((lists_.*list).size()))
                return;
            AutomationLists lists = lists_;
            std::swap((lists.*list)[std::size_t(row)], (lists.*list)[std::size_t(to)]);
            Change(lists);
            // The choice follows the moved item, so repeated clicks carry the same one further.
            table->setCurrentCell(to, 0);
        });
}

// Relies on Qt numbering the function keys in sequence: index 0 gives F1 and 11 gives F12.
QKeySequence AutomationPanel::CommandKey(int index) { return QKeySequence(Qt::Key_F1 + index); }

// Takes the larger value in each direction: a width of 380 becomes 420, 500 stays, and the 0
// leaves the height alone.
QSize AutomationPanel::sizeHint() const { return QWidget::sizeHint().expandedTo({kRoomyWidth, 0}); }

AutomationPanel::AutomationPanel(TrafficTap& tap, QWidget* parent) : QWidget(parent), engine_(tap), tap_(tap)
{
    Pages = new QTabWidget(this);
    auto* rules = new QWidget;
    // The headings must stand in the order of RuleColumn, as ShowRules places its cells by those
    // numbers.
    Rules =
        MakeListPage(rules,
                     {QStringLiteral("启用"), QStringLiteral("名称"), QStringLiteral("命中"), QStringLiteral("通道"),
                      QStringLiteral("匹配"), QStringLiteral("应答"), QStringLiteral("延时")});
    Pages->addTab(rules, QStringLiteral("自动应答"));

    auto* commands = new QWidget;
    // Made ahead of the page because MakeListPage puts it in the button grid.
    SendButton = new QPushButton(QStringLiteral("发送(&S)"), commands);
    Commands =
        MakeListPage(commands,
                     {QStringLiteral("键"), QStringLiteral("名称"), QStringLiteral("内容"), QStringLiteral("发送端"),
                      QStringLiteral("形式"), QStringLiteral("行尾"), QStringLiteral("校验")},
                     {SendButton});
    Pages->addTab(commands, QStringLiteral("命令"));

    auto* sequences = new QWidget;
    Sequences = MakeListPage(sequences, {QStringLiteral("名称"), QStringLiteral("发送端"), QStringLiteral("步骤")});
    auto* runRow = new QHBoxLayout;
    Rounds = new QSpinBox(sequences);
    Rounds->setRange(0, kMostRounds);
    Rounds->setPrefix(QStringLiteral("轮数 "));
    // Qt shows this text in place of the minimum, so it stands for 0 only while the range starts
    // there.
    Rounds->setSpecialValueText(QStringLiteral("直到停止"));
    Rounds->setValue(1);
    Rounds->setAccessibleName(QStringLiteral("轮数"));
    Run = new QPushButton(QStringLiteral("运行(&R)"), sequences);
    Stop = new QPushButton(QStringLiteral("停止(&T)"), sequences);
    Stop->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(Rounds), static_cast<QWidget*>(Run), static_cast<QWidget*>(Stop)})
        runRow->addWidget(w);
    runRow->addStretch();
    RunState = new QLabel(sequences);
    RunState->setWordWrap(true);
    // The cast holds because MakeListPage gives each page a QVBoxLayout; another layout there
    // would need a change here.
    auto* sequencesLayout = static_cast<QVBoxLayout*>(sequences->layout());
    sequencesLayout->addLayout(runRow);
    sequencesLayout->addWidget(RunState);
    Pages->addTab(sequences, QStringLiteral("序列"));

    Import = new QPushButton(QStringLiteral("导入(&I)…"), this);
    Export = new QPushButton(QStringLiteral("导出(&X)…"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kBottomMargin);
    layout->addWidget(Pages, 1);
    auto* files = new QHBoxLayout;
    files->addWidget(Import);
    files->addWidget(Export);
    files->addStretch();
    layout->addLayout(files);

    WirePage(Rules, &AutomationLists::rules, [this](const ReplyRule& rule) -> std::optional<ReplyRule> {
        RuleEditor editor(rule, this);
        return editor.exec() == QDialog::Accepted ? std::optional(editor.Rule()) : std::nullopt;
    });
    WirePage(Commands, &AutomationLists::commands, [this](const SavedCommand& command) -> std::optional<SavedCommand> {
        CommandEditor editor(command, this);
        return editor.exec() == QDialog::Accepted ? std::optional(editor.Command()) : std::nullopt;
    });
    WirePage(Sequences, &AutomationLists::sequences, [this](const Sequence& sequence) -> std::optional<Sequence> {
        // Gathered each time the editor opens, so it gets the commands as they stand then.
        QStringList names;
        for (const SavedCommand& command : lists_.commands)
            names << command.name;
        SequenceEditor editor(sequence, names, this);
        return editor.exec() == QDialog::Accepted ? std::optional(editor.Edited()) : std::nullopt;
    });
    // Once the item has changed: the list is then filled anew.
    connect(Rules.List, &QTableWidget::itemChanged, this, [this](const QTableWidgetItem* item) {
        // Only the tick column counts: ShowHits also sets off this signal when it writes the
        // counts. Row and state are copied now because the item may have been replaced by the time
        // the queued call runs.
        if (item->column() == kRuleOn)
            QMetaObject::invokeMethod(
                this, [this, row = item->row(), on = item->checkState() == Qt::Checked] { RuleTicked(row, on); },
                Qt::QueuedConnection);
    });
    // A double click sends a command; on the other pages it edits.
    connect(Rules.List, &QTableWidget::cellDoubleClicked, Rules.Edit, &QPushButton::click);
    connect(Commands.List, &QTableWidget::cellDoubleClicked, this, [this](int row) { SendCommand(row); });
    connect(Sequences.List, &QTableWidget::cellDoubleClicked, Sequences.Edit, &QPushButton::click);
    connect(SendButton, &QPushButton::clicked, this, [this] { SendCommand(Commands.List->currentRow()); });
    connect(Run, &QPushButton::clicked, this, [this] { RunSequence(); });
    connect(Stop, &QPushButton::clicked, this, [this] {
        if (run_)
            run_->Stop();
    });
    connect(Import, &QPushButton::clicked, this, [this] { ImportFile(); });
    connect(Export, &QPushButton::clicked, this, [this] { ExportFile(); });

    hitsDue_.setSingleShot(true);
    hitsDue_.setInterval(kHitsShownEveryMs);
    connect(&hitsDue_, &QTimer::timeout, this, [this] { ShowHits(); });
    // A running timer is not started again; under steady traffic that would keep putting the
    // refresh off. The first hit starts the wait, and later ones within it show in the same
    // refresh.
    engine_.OnHit = [this](int) {
        if (!hitsDue_.isActive())
            hitsDue_.start();
    };
    // The rows are drawn again because a paused rule loses its tick, which ShowHits does not
    // touch.
    engine_.OnPaused = [this](int, const QString& text) {
        ShowRules();
        Say(text);
    };
    engine_.OnReplyFailed = [this](int, const QString& text) { Say(text); };
    ShowLists();
}

// Does not go through Change, which would write the file straight back. The engine gets the rules
// even when there are none, and before ShowLists, which asks it about each row.
QString AutomationPanel::Load(const QString& path)
{
    path_ = path;
    LoadedAutomation loaded = LoadAutomation(path);
    lists_ = std::move(loaded.lists);
    engine_.SetRules(lists_.rules);
    ShowLists();
    return loaded.notice;
}

// Changed rules start the engine again: hit counts from 0, none paused.
void AutomationPanel::Change(const AutomationLists& lists)
{
    // Has to be compared before lists_ is overwritten. A change to commands or sequences alone
    // leaves the engine running with its counts.
    const bool rulesChanged = lists.rules != lists_.rules;
    lists_ = lists;
    if (rulesChanged)
        engine_.SetRules(lists_.rules);
    ShowLists();
    if (path_.isEmpty())
        return;
    // A failed save undoes nothing: the change stays in force in the panel and the engine, and the
    // next change tries to write the whole lists again.
    if (const Result saved = SaveAutomation(path_, lists_); !saved.Ok())
        Say(QStringLiteral("自动应答与命令未能保存：%1").arg(saved.text));
}

// The columns fit their texts again in the font the panel now has, the
// window's or its dialog's.
void AutomationPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ShowLists();
}

void AutomationPanel::ShowLists()
{
    ShowRules();
    ShowCommands();
    ShowSequences();
}

// A rule that cannot answer cannot be ticked; its reason is its tooltip. A
// paused rule shows unticked, and ticking it resumes it.
void AutomationPanel::ShowRules()
{
    Refill(Rules.List, int(lists_.rules.size()), [this](int row) {
        const ReplyRule& rule = lists_.rules[std::size_t(row)];
        const QString error = engine_.Error(row);
        auto* on = new QTableWidgetItem(error.isEmpty() ? QString() : QStringLiteral("有误"));
        // A faulty rule's cell lacks ItemIsEnabled as well as the check flag, so it is greyed and
        // a click cannot toggle it.
        on->setFlags(error.isEmpty() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                     : Qt::ItemIsSelectable);
        // The tick shows what is in force, not the stored flag: a paused rule appears unticked
        // while rule.on stays true.
        on->setCheckState(rule.on && error.isEmpty() && !engine_.Paused(row) ? Qt::Checked : Qt::Unchecked);
        on->setToolTip(error);
        Rules.List->setItem(row, kRuleOn, on);
        Rules.List->setItem(row, kRuleName, Cell(rule.name));
        Rules.List->setItem(row, kRuleChannel, Cell(ChannelCaption(rule.channel)));
        Rules.List->setItem(row, kRuleMatch, Cell(MatchCaption(rule.match)));
        Rules.List->setItem(row, kRuleReply,
                            Cell(rule.replyHex ? QStringLiteral("十六进制 %1").arg(rule.reply) : rule.reply));
        Rules.List->setItem(row, kRuleDelay, Cell(QStringLiteral("%1 毫秒").arg(rule.delayMs)));
        // Left empty but needed: ShowHits writes into this item and does not check that it exists.
        Rules.List->setItem(row, kRuleHits, Cell(QString()));
    });
    ShowHits();
}

void AutomationPanel::ShowHits()
{
    // Updates the cells in place rather than refilling, so it is cheap enough for the timer and
    // leaves the choice alone. A paused rule with 12 hits reads "12 已暂停".
    for (int row = 0; row < Rules.List->rowCount(); ++row) {
        const QString hits = QString::number(engine_.Hits(row));
        Rules.List->item(row, kRuleHits)->setText(engine_.Paused(row) ? QStringLiteral("%1 已暂停").arg(hits) : hits);
    }
    Rules.List->resizeColumnToContents(kRuleHits);
}

void AutomationPanel::RuleTicked(int row, bool on)
{
    // The call was queued, so the list may have become shorter since the click.
    if (row >= int(lists_.rules.size()))
        return;
    const ReplyRule& rule = lists_.rules[std::size_t(row)];
    if (on && !engine_.Error(row).isEmpty()) {
        ShowRules();
        Say(QStringLiteral("规则“%1”有误，不能启用：%2").arg(rule.name, engine_.Error(row)));
        return;
    }
    // The stored flag is already true here, so Change would find the rules equal and not reach the
    // engine; the pause has to be lifted directly.
    if (on && rule.on && engine_.Paused(row)) {
        engine_.Resume(row);
        ShowRules();
        return;
    }
    AutomationLists lists = lists_;
    lists.rules[std::size_t(row)].on = on;
    Change(lists);
}

void AutomationPanel::ShowCommands()
{
    Refill(Commands.List, int(lists_.commands.size()), [this](int row) {
        const SavedCommand& command = lists_.commands[std::size_t(row)];
        // Hex takes precedence: a command with both flags set is shown as hex.
        const QString form = command.hex ? QStringLiteral("十六进制")
            : command.escapes            ? QStringLiteral("文本（转义）")
                                         : QStringLiteral("文本");
        // In the order of the headings given in the constructor. The key depends on the row alone,
        // so moving a command gives it another key: row 11 shows F12, row 12 nothing.
        const QString cells[] = {
            row < kKeyedCommands ? CommandKey(row).toString() : QString(),
            command.name,
            command.text,
            SideCaption(command.side),
            form,
            LineEndingCaption(command.lineEnding),
            command.checksum.isEmpty() ? QStringLiteral("不加校验") : command.checksum,
        };
        for (int column = 0; column < int(std::size(cells)); ++column)
            Commands.List->setItem(row, column, Cell(cells[column]));
    });
}

void AutomationPanel::ShowSequences()
{
    Refill(Sequences.List, int(lists_.sequences.size()), [this](int row) {
        const Sequence& sequence = lists_.sequences[std::size_t(row)];
        Sequences.List->setItem(row, 0, Cell(sequence.name));
        Sequences.List->setItem(row, 1, Cell(SideCaption(sequence.side)));
        Sequences.List->setItem(row, 2, Cell(QString::number(sequence.steps.size())));
    });
}

void AutomationPanel::SendCommand(int index)
{
    // The function keys come here whatever the list's length: with three commands, F9 asks for
    // index 8 and nothing happens.
    if (index < 0 || index >= int(lists_.commands.size()))
        return;
    const SavedCommand& command = lists_.commands[std::size_t(index)];
    const Result sent = Send ? Send(command) : Result::Failed(QStringLiteral("无法发送"));
    if (!sent.Ok())
        Say(QStringLiteral("命令“%1”未发出：%2").arg(command.name, sent.text));
}

// The run works on the lists as they are now; changing them meanwhile
// changes the next run.
void AutomationPanel::RunSequence()
{
    const int row = Sequences.List->currentRow();
    // One run at a time. Nothing sets run_ back to null by hand: the QPointer clears itself once
    // the ended run is deleted.
    if (run_ || row < 0 || row >= int(lists_.sequences.size()))
        return;
    // Copied, since the lists may have changed by the time the run ends and needs the name.
    const QString name = lists_.sequences[std::size_t(row)].name;
    auto* run = new SequenceRun(tap_, lists_.sequences[std::size_t(row)], lists_.commands, this);
    run_ = run;
    run->Send = [this](const SavedCommand& command) {
        return Send ? Send(command) : Result::Failed(QStringLiteral("无法发送"));
    };
    run->OnStep = [this](int round, int step, const QString& what) {
        // Clears the red that an earlier failed run may have left.
        RunState->setStyleSheet(QString());
        RunState->setText(QStringLiteral("第 %1 轮 第 %2 步：%3").arg(round).arg(step).arg(what));
    };
    run->OnEnded = [this, run, name](const QString& failure) {
        RunState->setStyleSheet(failure.isEmpty() ? QString() : QStringLiteral("color: #c00000"));
        RunState->setText(failure.isEmpty() ? QStringLiteral("序列“%1”已完成").arg(name)
                                            : QStringLiteral("序列“%1”未完成：%2").arg(name, failure));
        // The run is still executing this callback, so deleting it at once would destroy the
        // function under way; deleteLater waits for the event loop.
        run->deleteLater();
        ShowRunning(false);
    };
    // Comes before Start: should the run end within that call, OnEnded's ShowRunning(false) still
    // comes last and Run is enabled again.
    ShowRunning(true);
    run->Start(Rounds->value());
}

void AutomationPanel::ShowRunning(bool running)
{
    Run->setEnabled(!running);
    Stop->setEnabled(running);
}

// The file's entries join the lists; a file that cannot be read or does not
// parse changes nothing.
void AutomationPanel::ImportFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("导入自动应答与命令"), QString(), kFileFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    // Takes either the file's error or the parser's; while it is empty the import goes ahead.
    QString error;
    AutomationLists imported;
    if (file.open(QIODevice::ReadOnly))
        imported = AutomationFromJson(file.readAll(), &error);
    else
        error = file.errorString();
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("导入"), QStringLiteral("无法导入 %1：%2").arg(path, error));
        return;
    }
    AutomationLists lists = lists_;
    // Entries are appended without looking for duplicates, so importing a file twice doubles them.
    // Existing commands keep their rows and keys: after three of them, the first imported one gets
    // F4.
    lists.rules.insert(lists.rules.end(), imported.rules.begin(), imported.rules.end());
    lists.commands.insert(lists.commands.end(), imported.commands.begin(), imported.commands.end());
    lists.sequences.insert(lists.sequences.end(), imported.sequences.begin(), imported.sequences.end());
    // One call for all three lists means one save, and the engine restarts only if the file
    // brought rules.
    Change(lists);
    Say(QStringLiteral("已导入 %1 条规则、%2 条命令、%3 个序列")
            .arg(imported.rules.size())
            .arg(imported.commands.size())
            .arg(imported.sequences.size()));
}

void AutomationPanel::ExportFile()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出自动应答与命令"),
                                                      QStringLiteral("automation.json"), kFileFilter);
    if (path.isEmpty())
        return;
    // Writes the lists as they are in memory and leaves path_ alone, so later changes still go to
    // the panel's own file.
    if (const Result saved = SaveAutomation(path, lists_); !saved.Ok())
        QMessageBox::warning(this, QStringLiteral("导出"), QStringLiteral("无法导出到 %1：%2").arg(path, saved.text));
}

void AutomationPanel::Say(const QString& text) const
{
    // Without a receiver the text is dropped.
    if (OnStatus)
        OnStatus(text);
}
