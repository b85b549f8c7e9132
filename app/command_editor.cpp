/*
 * Fills a dialog's fields from a saved command and reads them back into one. Changes to the name,
 * text, check boxes or checksum run Check, which builds the command from the fields, converts it
 * to bytes as a trial, and enables OK only when there is no error. The copy taken at the start is
 * not written to again; Command works on a fresh copy each time.
 */
#include "app/command_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/automation_fields.h"
#include "automation/saved_command.h"
#include "codec/checksum.h"
#include "codec/line_ending.h"
#include "codec/str_to_int.h"

CommandEditor::CommandEditor(const SavedCommand& command, QWidget* parent) : QDialog(parent), command_(command)
{
    setWindowTitle(QStringLiteral("命令"));
    Name = new QLineEdit(command.name);
    Side = SideBox(this);
    SelectKey(Side, command.side);
    Text = new QPlainTextEdit(command.text);
    Text->setTabChangesFocus(true);
    Text->setFixedHeight(Text->fontMetrics().lineSpacing() * 4);
    Hex = new QCheckBox(QStringLiteral("十六进制(&X)"));
    Hex->setChecked(command.hex);
    Escapes = new QCheckBox(QStringLiteral("转义(&S)"));
    Escapes->setToolTip(QStringLiteral("文本中的 \\r \\n \\t \\xNN \\\\ 按转义发送"));
    Escapes->setChecked(command.escapes);
    Ending = new QComboBox;
    for (const LineEnding ending : kLineEndings)
        Ending->addItem(LineEndingCaption(ending), int(ending));
    Ending->setCurrentIndex(Ending->findData(int(command.lineEnding)));
    Checksum = new QComboBox;
    Checksum->addItem(QStringLiteral("不加校验"), QString());
    // The leading :: is needed because the member Checksum hides the type of that name inside the
    // class.
    for (const ::Checksum checksum : kChecksums)
        Checksum->addItem(ChecksumName(checksum), ChecksumName(checksum));
    SelectKey(Checksum, command.checksum);
    Error = ErrorLabel();
    Buttons = OkAndCancel(this);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("名称(&N)"), Name);
    form->addRow(QStringLiteral("发送端(&I)"), Side);
    form->addRow(QStringLiteral("内容(&T)"), Text);
    auto* options = new QHBoxLayout;
    options->addWidget(Hex);
    options->addWidget(Escapes);
    options->addStretch();
    form->addRow(QString(), options);
    form->addRow(QStringLiteral("行尾(&L)"), Ending);
    form->addRow(QStringLiteral("校验(&C)"), Checksum);
    form->addRow(Error);
    form->addRow(Buttons);
    resize(480, sizeHint().height());

    connect(Name, &QLineEdit::textChanged, this, [this] { Check(); });
    connect(Text, &QPlainTextEdit::textChanged, this, [this] { Check(); });
    for (QCheckBox* box : {Hex, Escapes})
        connect(box, &QCheckBox::toggled, this, [this] { Check(); });
    connect(Checksum, &QComboBox::currentIndexChanged, this, [this] { Check(); });
    // The fields were filled before the connections were made, so this first call is what disables
    // OK for a command that starts without a name.
    Check();
}

SavedCommand CommandEditor::Command() const
{
    SavedCommand command = command_;
    command.name = Name->text();
    command.side = ChosenKey(Side);
    command.text = Text->toPlainText();
    command.hex = Hex->isChecked();
    command.escapes = Escapes->isChecked();
    command.lineEnding = LineEnding(Ending->currentData().toInt());
    command.checksum = ChosenKey(Checksum);
    return command;
}

void CommandEditor::Check()
{
    QString error;
    // A name of spaces alone counts as empty, though Command returns the name untrimmed.
    if (Name->text().trimmed().isEmpty())
        error = QStringLiteral("命令需要名称");
    try {
        // The bytes are thrown away; the call is made for the EConvertError it raises on text that
        // does not convert. Its message replaces the missing name's, so with both wrong the
        // conversion error is shown.
        SavedCommandBytes(Command());
    } catch (const EConvertError& e) {
        error = QString::fromUtf8(e.what());
    }
    ShowError(Error, error);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(error.isEmpty());
}
