/*
 * Fills a dialog from a copy of a rule and turns its fields back into a rule on request. The
 * constructor fills the controls before it connects them, then runs Check() once, so the first
 * state is judged like later ones. After that, a change of the channel, match, delimiter or reply
 * goes through Check(), which builds the rule with Rule() and sets the error line, the On box and
 * OK. ShowDelimiter() and ChosenDelimiter() are the two directions between delimiter bytes and
 * their controls.
 */
#include "app/rule_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "app/automation_fields.h"
#include "automation/frame_match.h"
#include "automation/rule_engine.h"
#include "codec/hex_text.h"
#include "codec/str_to_int.h"

namespace {

// The delimiter list's items: those with fixed bytes first.
enum DelimiterItem { kNone, kCr, kLf, kCrLf, kOtherText, kHexBytes };
// Indexed by DelimiterItem from kNone to kCrLf; the enum, this array and the items added to
// Delimiter must keep the same order.
const QByteArray kFixedDelimiters[] = {QByteArray(), "\r", "\n", "\r\n"};

constexpr int kLongestGapMs = 60'000;

// A label with a mnemonic for a row whose field is a row of controls.
QLabel* LabelFor(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    // QFormLayout sets no buddy for a row that holds a layout, so the mnemonic would lead nowhere
    // without this.
    label->setBuddy(buddy);
    return label;
}

} // namespace

RuleEditor::RuleEditor(const ReplyRule& rule, QWidget* parent) : QDialog(parent), rule_(rule), wantedOn_(rule.on)
{
    setWindowTitle(QStringLiteral("自动应答规则"));
    Name = new QLineEdit(rule.name);
    Channel = ChannelBox(this);
    SelectKey(Channel, rule.channel);

    MatchKind = MatchKindBox(this);
    // The first key is the kind and its value the text; an empty match gives "contains" with an
    // empty text.
    const QString kind = rule.match.keys().value(0, QStringLiteral("contains"));
    SelectKey(MatchKind, kind);
    MatchText = new QLineEdit(rule.match.value(kind).toString());
    MatchText->setPlaceholderText(QStringLiteral("文本、正则表达式或十六进制字节，如 01 03 ?\? 02"));

    Delimiter = new QComboBox;
    Delimiter->addItems({QStringLiteral("不分隔（按间隔）"), QStringLiteral("CR"), QStringLiteral("LF"),
                         QStringLiteral("CR LF"), QStringLiteral("其他文本"), QStringLiteral("十六进制字节")});
    DelimiterText = new QLineEdit;
    ShowDelimiter(rule.frame.delimiter);
    GapMs = new QSpinBox;
    GapMs->setRange(0, kLongestGapMs);
    GapMs->setSuffix(QStringLiteral(" 毫秒"));
    // Stands in place of the number at the minimum, 0.
    GapMs->setSpecialValueText(QStringLiteral("默认间隔"));
    GapMs->setValue(rule.frame.gapMs);
    GapMs->setToolTip(QStringLiteral("数据停顿这么久即为一帧的结束"));

    Reply = new QLineEdit(rule.reply);
    ReplyHex = new QCheckBox(QStringLiteral("十六进制(&X)"));
    ReplyHex->setChecked(rule.replyHex);
    auto* hint = new QLabel(QStringLiteral("可用 $1…$9（匹配的分组）、{crc16-modbus} {crc16-ccitt} {crc32} {xor} "
                                           "{sum8} {lrc}（之前字节的校验）、{time}（时间）、{counter}（应答次数）"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);

    DelayMs = new QSpinBox;
    DelayMs->setRange(0, kLongestReplyDelayMs);
    DelayMs->setSuffix(QStringLiteral(" 毫秒"));
    DelayMs->setValue(rule.delayMs);
    On = new QCheckBox(QStringLiteral("启用(&E)"));
    On->setChecked(rule.on);
    Error = ErrorLabel();
    Buttons = OkAndCancel(this);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("名称(&N)"), Name);
    form->addRow(QStringLiteral("通道(&C)"), Channel);
    auto* match = new QHBoxLayout;
    match->addWidget(MatchKind);
    match->addWidget(MatchText, 1);
    form->addRow(LabelFor(QStringLiteral("匹配(&M)"), MatchKind), match);
    auto* frame = new QHBoxLayout;
    frame->addWidget(Delimiter);
    frame->addWidget(DelimiterText, 1);
    frame->addWidget(GapMs);
    form->addRow(LabelFor(QStringLiteral("分帧(&F)"), Delimiter), frame);
    auto* reply = new QHBoxLayout;
    reply->addWidget(Reply, 1);
    reply->addWidget(ReplyHex);
    form->addRow(LabelFor(QStringLiteral("应答(&R)"), Reply), reply);
    form->addRow(QString(), hint);
    form->addRow(QStringLiteral("延时(&D)"), DelayMs);
    form->addRow(QString(), On);
    form->addRow(Error);
    form->addRow(Buttons);
    resize(560, sizeHint().height());

    // clicked comes from the operator alone; toggled would also report the setChecked() in Check()
    // and overwrite wantedOn_ with a forced off.
    connect(On, &QCheckBox::clicked, this, [this](bool on) { wantedOn_ = on; });
    for (QLineEdit* edit : {MatchText, DelimiterText, Reply})
        connect(edit, &QLineEdit::textChanged, this, [this] { Check(); });
    for (QComboBox* box : {Channel, MatchKind, Delimiter})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Check(); });
    connect(ReplyHex, &QCheckBox::toggled, this, [this] { Check(); });
    Check();
}

void RuleEditor::ShowDelimiter(const QByteArray& delimiter)
{
    // An empty delimiter ends here as kNone, so the test below has at least one byte to look at.
    for (int item = kNone; item <= kCrLf; ++item)
        if (delimiter == kFixedDelimiters[item]) {
            Delimiter->setCurrentIndex(item);
            return;
        }
    // One byte outside 0x20 to 0x7E puts the whole delimiter in hex: "ab" shows as text, the bytes
    // 2 and 3 as "02 03". Bytes from 0x80 up fail whether char is signed or not.
    const bool printable =
        std::all_of(delimiter.begin(), delimiter.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    Delimiter->setCurrentIndex(printable ? kOtherText : kHexBytes);
    DelimiterText->setText(printable ? QString::fromLatin1(delimiter)
                                     : QString::fromLatin1(delimiter.toHex(' ').toUpper()));
}

// Writes *error only when the hex bytes do not convert, so the caller passes an empty string and
// tests it afterwards.
QByteArray RuleEditor::ChosenDelimiter(QString* error) const
{
    const int item = Delimiter->currentIndex();
    if (item <= kCrLf)
        return kFixedDelimiters[item];
    if (item == kOtherText)
        return DelimiterText->text().toUtf8();
    try {
        return BytesFromHexText(DelimiterText->text());
    } catch (const EConvertError& e) {
        *error = QStringLiteral("分隔符：%1").arg(QString::fromUtf8(e.what()));
        return {};
    }
}

ReplyRule RuleEditor::Rule() const
{
    ReplyRule rule = rule_;
    rule.name = Name->text();
    rule.channel = ChosenKey(Channel);
    rule.match = QJsonObject{{ChosenKey(MatchKind), MatchText->text()}};
    // A hex delimiter that does not convert goes in as empty; Check() keeps OK disabled while it
    // stands.
    QString ignored;
    rule.frame = {ChosenDelimiter(&ignored), GapMs->value()};
    rule.reply = Reply->text();
    rule.replyHex = ReplyHex->isChecked();
    rule.delayMs = DelayMs->value();
    rule.on = On->isChecked();
    return rule;
}

// The rule is checked as the engine would take it; a delimiter that does not
// convert cannot be kept at all.
void RuleEditor::Check()
{
    DelimiterText->setEnabled(Delimiter->currentIndex() >= kOtherText);
    QString delimiterError;
    ChosenDelimiter(&delimiterError);
    const QString ruleError = RuleEngine::RuleError(Rule());
    // The delimiter's error goes first, as ruleError was then worked out with an empty delimiter
    // in its place.
    const QString error = delimiterError.isEmpty() ? ruleError : delimiterError;
    ShowError(Error, error);
    On->setEnabled(ruleError.isEmpty());
    // wantedOn_ is left alone: with On ticked, a reply that stops parsing unticks it, and the edit
    // that mends the reply ticks it again.
    On->setChecked(ruleError.isEmpty() && wantedOn_);
    // A rule error leaves OK enabled, since such a rule can be kept switched off.
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(delimiterError.isEmpty());
}
