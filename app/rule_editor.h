#pragma once
// The editor of one reply rule (自动应答): its name, the channel it listens
// on, what it matches and how frames are cut, the reply with its delay, and
// whether it is on. While the rule cannot answer (its match or reply does not
// parse) the reason stands in red and the rule cannot be turned on: OK then
// keeps it off.
#include <QDialog>

#include "automation/automation_lists.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class RuleEditor : public QDialog {
public:
    explicit RuleEditor(const ReplyRule& rule, QWidget* parent = nullptr);

    // The rule as the fields give it; keys the editor does not show stay as
    // they were.
    ReplyRule Rule() const;

    QLineEdit* Name;
    QComboBox* Channel;
    QComboBox* MatchKind;
    QLineEdit* MatchText;
    QComboBox* Delimiter;     // none, CR, LF, CR LF, other text, hex bytes
    QLineEdit* DelimiterText; // the other text or the hex bytes
    QSpinBox* GapMs;          // 0: the channel's default gap
    QLineEdit* Reply;
    QCheckBox* ReplyHex;
    QSpinBox* DelayMs;
    QCheckBox* On;
    QLabel* Error; // why the rule cannot answer, in red; hidden when it can
    QDialogButtonBox* Buttons;

private:
    // The delimiter the fields give, or why not (hex bytes that do not convert).
    QByteArray ChosenDelimiter(QString* error) const;
    void ShowDelimiter(const QByteArray& delimiter);
    void Check();

    ReplyRule rule_;
    bool wantedOn_; // the operator's choice, given back once the rule can answer
};
