#pragma once
// The editor of one sequence (序列): its name, its side, and its steps in a
// small table, each one of: send a saved command, wait a while, or wait for a
// frame that matches, at most a time.
#include <QDialog>
#include <QStringList>

#include <vector>

#include "automation/automation_lists.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class SequenceEditor : public QDialog {
public:
    // The kinds of step, as the first column offers them.
    enum StepKind { kSend, kWait, kWaitForMatch };
    // The columns of the steps' table.
    enum Column { kKindColumn, kCommandColumn, kMatchKindColumn, kMatchTextColumn, kMsColumn };

    // `commands` are the saved commands' names, offered for a send step.
    SequenceEditor(const Sequence& sequence, const QStringList& commands, QWidget* parent = nullptr);

    // The sequence as the fields give it; keys the editor does not show stay
    // as they were.
    Sequence Edited() const;

    QLineEdit* Name;
    QComboBox* Side;
    QTableWidget* Steps;
    QPushButton* AddStep;
    QPushButton* RemoveStep;
    QPushButton* StepUp;
    QPushButton* StepDown;
    QDialogButtonBox* Buttons;

private:
    std::vector<SequenceStep> ReadSteps() const;
    void ShowSteps(const std::vector<SequenceStep>& steps, int current);
    void AddRow(int row, const SequenceStep& step);
    void ShowKind(int row);
    void MoveStep(int by);

    Sequence sequence_;
    QStringList commands_;
    std::vector<SequenceStep> shown_; // the steps as last shown: what the table does not hold comes from here
};
