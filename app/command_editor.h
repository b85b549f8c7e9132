#pragma once
// The editor of one saved command (命令): its name, the side it goes out on,
// and its text with the send box's options. A text that does not convert, or
// a command without a name (sequences call commands by name), cannot be kept.
#include <QDialog>

#include "automation/automation_lists.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CommandEditor : public QDialog {
public:
    explicit CommandEditor(const SavedCommand& command, QWidget* parent = nullptr);

    // The command as the fields give it; keys the editor does not show stay
    // as they were.
    SavedCommand Command() const;

    QLineEdit* Name;
    QComboBox* Side;
    QPlainTextEdit* Text;
    QCheckBox* Hex;
    QCheckBox* Escapes;
    QComboBox* Ending;
    QComboBox* Checksum; // a checksum's name as each item's data; empty for none
    QLabel* Error;
    QDialogButtonBox* Buttons;

private:
    void Check();

    SavedCommand command_;
};
