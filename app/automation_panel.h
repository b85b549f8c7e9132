#pragma once
// The automation panel (自动应答与命令): the operator's reply rules, saved
// commands and sequences, each on a page of its own with a list and its
// buttons, and the import and export of all three as one file.
//
// The panel keeps the lists: it reads them once from automation.json and
// writes the whole file each time they change, gives the rules to its reply
// engine, sends commands through the window (Send), and runs one sequence at
// a time. It is made once with the window and lives hidden until shown: its
// rules answer whether or not anyone looks.
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "automation/automation_lists.h"
#include "automation/rule_engine.h"
#include "base/result.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class SequenceRun;
class TrafficTap;

// A list's page: the list and the buttons that change it.
struct AutomationListPage {
    QTableWidget* List;
    QPushButton* New;
    QPushButton* Edit;
    QPushButton* Delete;
    QPushButton* Up;
    QPushButton* Down;
};

class AutomationPanel : public QWidget {
public:
    // The first this many commands are sent with F1, F2 …
    static constexpr int kKeyedCommands = 12;
    static QKeySequence CommandKey(int index);

    // The columns of the rules' list: what changes, first.
    enum RuleColumn { kRuleOn, kRuleName, kRuleHits, kRuleChannel, kRuleMatch, kRuleReply, kRuleDelay };

    // The engine listens on `tap`, which must outlive the panel.
    explicit AutomationPanel(TrafficTap& tap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Reads the lists kept at `path` and puts them to work; from now on each
    // change is written there. Returns what to say once about a damaged file.
    QString Load(const QString& path);
    const AutomationLists& Lists() const { return lists_; }
    RuleEngine& Engine() { return engine_; }

    // Sends the command at `index` of the list; nothing when there is none.
    void SendCommand(int index);

    // Sends a command through its side; set by the window.
    std::function<Result(const SavedCommand& command)> Send;
    // A text for the status bar.
    std::function<void(const QString& text)> OnStatus;

    QTabWidget* Pages;
    AutomationListPage Rules{};
    AutomationListPage Commands{};
    QPushButton* SendButton; // sends the chosen command
    AutomationListPage Sequences{};
    QSpinBox* Rounds; // 0: until stopped
    QPushButton* Run;
    QPushButton* Stop;
    QLabel* RunState; // the step under way, or how the run ended
    QPushButton* Import;
    QPushButton* Export;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The lists from now on: shown, given to the engine and written.
    void Change(const AutomationLists& lists);
    void ShowLists();
    void ShowRules();
    void ShowHits();
    void ShowCommands();
    void ShowSequences();
    void RuleTicked(int row, bool on);
    void RunSequence();
    void ShowRunning(bool running);
    void ImportFile();
    void ExportFile();
    void Say(const QString& text) const;
    template <class Item, class Editor>
    void WirePage(AutomationListPage& page, std::vector<Item> AutomationLists::*list, Editor edit);

    RuleEngine engine_;
    TrafficTap& tap_;
    AutomationLists lists_;
    QString path_;   // none until loaded: nothing is written
    QTimer hitsDue_; // shows the hit counts at most a few times a second
    QPointer<SequenceRun> run_;
};
