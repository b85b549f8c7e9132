/*
 * Edits a sequence through a table whose rows are built from steps and read back into steps. The
 * cell widgets hold the operator's edits, while shown_ holds, row for row, the steps the table was
 * built from. Adding, removing and moving a step take the same path: ReadSteps() collects the
 * edits, the vector is changed, and ShowSteps() rebuilds the rows. Edited() reads the table in the
 * same way for the result.
 */
#include "app/sequence_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <utility>

#include "app/automation_fields.h"

namespace {

constexpr int kLongestStepMs = 24 * 60 * 60 * 1000;
constexpr int kDefaultStepMs = 1000;

SequenceEditor::StepKind KindOf(const SequenceStep& step)
{
    // The command decides first: a step with both a command and a match counts as a send, and one
    // with neither as a wait.
    if (!step.command.isEmpty())
        return SequenceEditor::kSend;
    return step.until.isEmpty() ? SequenceEditor::kWait : SequenceEditor::kWaitForMatch;
}

} // namespace

SequenceEditor::SequenceEditor(const Sequence& sequence, const QStringList& commands, QWidget* parent)
    : QDialog(parent), sequence_(sequence), commands_(commands)
{
    setWindowTitle(QStringLiteral("序列"));
    Name = new QLineEdit(sequence.name);
    Side = SideBox(this);
    SelectKey(Side, sequence.side);
    Steps = new QTableWidget(0, 5);
    Steps->setHorizontalHeaderLabels({QStringLiteral("步骤"), QStringLiteral("命令"), QStringLiteral("匹配"),
                                      QStringLiteral("匹配内容"), QStringLiteral("毫秒（等待或超时）")});
    Steps->horizontalHeader()->setSectionResizeMode(kMatchTextColumn, QHeaderView::Stretch);
    Steps->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Steps->setSelectionBehavior(QAbstractItemView::SelectRows);
    Steps->setSelectionMode(QAbstractItemView::SingleSelection);
    AddStep = new QPushButton(QStringLiteral("添加步骤(&A)"));
    RemoveStep = new QPushButton(QStringLiteral("删除步骤(&R)"));
    StepUp = new QPushButton(QStringLiteral("上移(&U)"));
    StepDown = new QPushButton(QStringLiteral("下移(&W)"));
    Buttons = OkAndCancel(this);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("名称(&N)"), Name);
    form->addRow(QStringLiteral("发送端(&I)"), Side);
    form->addRow(Steps);
    auto* stepButtons = new QHBoxLayout;
    for (QPushButton* button : {AddStep, RemoveStep, StepUp, StepDown})
        stepButtons->addWidget(button);
    stepButtons->addStretch();
    form->addRow(stepButtons);
    form->addRow(Buttons);
    ShowSteps(sequence.steps, 0);
    resize(720, 400);

    connect(AddStep, &QPushButton::clicked, this, [this] {
        // Read before the change, because ShowSteps() throws the cells away and with them the
        // edits not yet in shown_.
        std::vector<SequenceStep> steps = ReadSteps();
        SequenceStep step;
        if (commands_.isEmpty())
            step.waitMs = kDefaultStepMs;
        else
            step.command = commands_.front();
        const int at = Steps->currentRow() + 1; // after the current one, or first
        steps.insert(steps.begin() + at, step);
        ShowSteps(steps, at);
    });
    connect(RemoveStep, &QPushButton::clicked, this, [this] {
        const int row = Steps->currentRow();
        if (row < 0)
            return;
        std::vector<SequenceStep> steps = ReadSteps();
        steps.erase(steps.begin() + row);
        // The step after the removed one becomes current, or else the new last one: of rows 0 to
        // 2, removing 2 gives min(2, 1) = 1. Removing the only row gives -1, and ShowSteps() then
        // selects none.
        ShowSteps(steps, std::min(row, int(steps.size()) - 1));
    });
    connect(StepUp, &QPushButton::clicked, this, [this] { MoveStep(-1); });
    connect(StepDown, &QPushButton::clicked, this, [this] { MoveStep(1); });
}

void SequenceEditor::MoveStep(int by)
{
    const int row = Steps->currentRow();
    const int to = row + by;
    // The row needs its own test: with no current row (-1) and a move down, `to` would be 0, a
    // valid row.
    if (row < 0 || to < 0 || to >= Steps->rowCount())
        return;
    std::vector<SequenceStep> steps = ReadSteps();
    std::swap(steps[std::size_t(row)], steps[std::size_t(to)]);
    ShowSteps(steps, to);
}

void SequenceEditor::ShowSteps(const std::vector<SequenceStep>& steps, int current)
{
    // ReadSteps() indexes shown_ by table row, so the two must be replaced together.
    shown_ = steps;
    Steps->setRowCount(0);
    for (int row = 0; row < int(steps.size()); ++row)
        AddRow(row, steps[std::size_t(row)]);
    Steps->resizeColumnsToContents();
    if (current >= 0 && current < Steps->rowCount())
        Steps->setCurrentCell(current, kKindColumn);
}

void SequenceEditor::AddRow(int row, const SequenceStep& step)
{
    Steps->insertRow(row);
    const StepKind stepKind = KindOf(step);
    auto* kind = new QComboBox;
    kind->addItems({QStringLiteral("发送命令"), QStringLiteral("等待"), QStringLiteral("等待匹配")});
    // The StepKind value is the index in this list, so the items must keep the enum's order.
    kind->setCurrentIndex(stepKind);
    auto* command = new QComboBox;
    command->setEditable(true);
    command->addItems(commands_);
    // As the list is editable, a name that commands_ does not have still shows and is read back
    // unchanged.
    command->setCurrentText(step.command);
    auto* matchKind = MatchKindBox(nullptr);
    const QString key = step.until.keys().value(0, QStringLiteral("contains"));
    SelectKey(matchKind, key);
    auto* matchText = new QLineEdit(step.until.value(key).toString());
    auto* ms = new QSpinBox;
    ms->setRange(0, kLongestStepMs);
    // A send step offers a time for when it becomes a wait.
    ms->setValue(stepKind == kSend ? kDefaultStepMs : stepKind == kWait ? step.waitMs : step.timeoutMs);
    const std::pair<Column, QWidget*> cells[] = {{kKindColumn, kind},
                                                 {kCommandColumn, command},
                                                 {kMatchKindColumn, matchKind},
                                                 {kMatchTextColumn, matchText},
                                                 {kMsColumn, ms}};
    for (const auto& [column, widget] : cells)
        Steps->setCellWidget(row, column, widget);
    // Only possible once the cells are set, as ShowKind() finds the widgets by row and column.
    ShowKind(row);
    // Connected after the index is set, so filling a row does not trigger it. The row is looked up
    // by its combo box when the kind changes.
    connect(kind, &QComboBox::currentIndexChanged, this, [this, kind] {
        for (int r = 0; r < Steps->rowCount(); ++r)
            if (Steps->cellWidget(r, kKindColumn) == kind)
                ShowKind(r);
    });
}

// Only the cells the step's kind uses take input.
void SequenceEditor::ShowKind(int row)
{
    const int kind = static_cast<QComboBox*>(Steps->cellWidget(row, kKindColumn))->currentIndex();
    // Disabled cells keep their contents, so a kind changed and changed back loses nothing until
    // the rows are rebuilt; ReadSteps() drops what the chosen kind does not use.
    Steps->cellWidget(row, kCommandColumn)->setEnabled(kind == kSend);
    Steps->cellWidget(row, kMatchKindColumn)->setEnabled(kind == kWaitForMatch);
    Steps->cellWidget(row, kMatchTextColumn)->setEnabled(kind == kWaitForMatch);
    Steps->cellWidget(row, kMsColumn)->setEnabled(kind != kSend);
}

std::vector<SequenceStep> SequenceEditor::ReadSteps() const
{
    std::vector<SequenceStep> steps;
    for (int row = 0; row < Steps->rowCount(); ++row) {
        // Starts from the step as shown so that fields without a column survive. The four edited
        // ones are emptied, then those of the chosen kind filled: a 500 ms wait turned into a wait
        // for a match comes out with waitMs 0 and timeoutMs 500.
        SequenceStep step = shown_[std::size_t(row)];
        const int ms = static_cast<QSpinBox*>(Steps->cellWidget(row, kMsColumn))->value();
        step.command.clear();
        step.waitMs = 0;
        step.until = {};
        step.timeoutMs = 0;
        switch (static_cast<QComboBox*>(Steps->cellWidget(row, kKindColumn))->currentIndex()) {
        case kSend:
            step.command = static_cast<QComboBox*>(Steps->cellWidget(row, kCommandColumn))->currentText();
            break;
        case kWait:
            step.waitMs = ms;
            break;
        default:
            // The key is there even when the text is empty, so KindOf() still takes the step for a
            // wait for a match.
            step.until = QJsonObject{{ChosenKey(static_cast<QComboBox*>(Steps->cellWidget(row, kMatchKindColumn))),
                                      static_cast<QLineEdit*>(Steps->cellWidget(row, kMatchTextColumn))->text()}};
            step.timeoutMs = ms;
            break;
        }
        steps.push_back(step);
    }
    return steps;
}

Sequence SequenceEditor::Edited() const
{
    // A copy is changed, so sequence_ stays as given and this can be called again after more
    // edits.
    Sequence sequence = sequence_;
    sequence.name = Name->text();
    sequence.side = ChosenKey(Side);
    sequence.steps = ReadSteps();
    return sequence;
}
