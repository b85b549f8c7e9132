#include "app/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>

#include "app/form1.h"
#include "app/handler_guard.h"

std::optional<qsizetype> FindMatch(QStringView text, QStringView needle, qsizetype from, bool backward,
                                   Qt::CaseSensitivity sensitivity, bool wrap)
{
    if (needle.isEmpty())
        return std::nullopt;
    qsizetype at = -1;
    if (!backward)
        at = text.indexOf(needle, from, sensitivity);
    else if (from > 0)
        at = text.lastIndexOf(needle, from - 1, sensitivity);
    if (at < 0 && wrap)
        at = backward ? text.lastIndexOf(needle, text.size(), sensitivity) : text.indexOf(needle, 0, sensitivity);
    if (at < 0)
        return std::nullopt;
    return at;
}

FindBar::FindBar(QWidget* window) : QWidget(window, Qt::Tool)
{
    setWindowTitle(QStringLiteral("查找"));
    Text = new QLineEdit(this);
    Text->setPlaceholderText(QStringLiteral("查找"));
    MatchCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    Wrap = new QCheckBox(QStringLiteral("循环"), this);
    Wrap->setChecked(true); // the box's caret stands at the end after every batch
    Previous = new QPushButton(QStringLiteral("上一个"), this);
    Next = new QPushButton(QStringLiteral("下一个"), this);
    Note = new QLabel(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    for (QWidget* w : std::initializer_list<QWidget*>{Text, MatchCase, Wrap, Previous, Next, Note})
        row->addWidget(w);
    connect(Next, &QPushButton::clicked, this, Guarded(this, [this] { Find(false); }));
    connect(Previous, &QPushButton::clicked, this, Guarded(this, [this] { Find(true); }));
    connect(Text, &QLineEdit::returnPressed, this, Guarded(this, [this] { Find(false); }));
}

void FindBar::Open(QPlainTextEdit* box)
{
    box_ = box;
    Note->clear();
    adjustSize();
    const QWidget* view = box->viewport();
    move(view->mapToGlobal(QPoint(std::max(0, view->width() - width()), 0)));
    show();
    activateWindow();
    Text->setFocus();
    Text->selectAll();
}

// The box's raw text keeps one character for each position of its document
// (a paragraph's end included), so an index in it is a cursor position.
bool FindBar::Find(bool backward)
{
    if (!box_)
        return false;
    const QTextCursor selection = box_->textCursor();
    const QString text = box_->document()->toRawText();
    const std::optional<qsizetype> at
        = FindMatch(text, Text->text(), backward ? selection.selectionStart() : selection.selectionEnd(), backward,
                    MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, Wrap->isChecked());
    Note->setText(at ? QString() : QStringLiteral("未找到"));
    if (!at)
        return false;
    QTextCursor match(box_->document());
    match.setPosition(static_cast<int>(*at));
    match.setPosition(static_cast<int>(*at + Text->text().size()), QTextCursor::KeepAnchor);
    box_->setTextCursor(match);
    box_->ensureCursorVisible();
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ctrl+F opens the bar on the receive box that has the focus, or on the one
// inside the group box or page that has it.
void TForm1::WireFind()
{
    Finder = new FindBar(this);
    auto* shortcut = new QShortcut(QKeySequence::Find, this);
    connect(shortcut, &QShortcut::activated, this, Guarded(this, [this] {
                const QWidget* focus = focusWidget();
                const bool networkPage = focus == PageControl1 && PageControl1->currentWidget() == TabSheet2;
                if (focus && GroupBox1->isAncestorOf(focus))
                    OpenFindBar(Memo1);
                else if (focus && (networkPage || TabSheet2->isAncestorOf(focus)))
                    OpenFindBar(Memo3);
            }));
}

void TForm1::OpenFindBar(QPlainTextEdit* box) { Finder->Open(box); }
