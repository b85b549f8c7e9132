#include "app/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/receive_follow.h"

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
    Place(true);
    show();
    activateWindow();
    Text->setFocus();
    Text->selectAll();
}

// QTextDocument's own search goes through the box paragraph by paragraph, and
// is faster on a full box than a search in a copy of its whole text.
bool FindBar::Find(bool backward)
{
    if (!box_)
        return false;
    const QTextDocument* document = box_->document();
    QTextDocument::FindFlags flags;
    flags.setFlag(QTextDocument::FindBackward, backward);
    flags.setFlag(QTextDocument::FindCaseSensitively, MatchCase->isChecked());
    const QTextCursor from = box_->textCursor();
    QTextCursor match = document->find(Text->text(), from, flags);
    // Round from the other end, unless the search already went through the whole
    // box.
    const bool wholeBox = backward ? from.selectionStart() == document->characterCount() - 1 : from.selectionEnd() == 0;
    if (match.isNull() && Wrap->isChecked() && !wholeBox)
        match = document->find(Text->text(), backward ? document->characterCount() - 1 : 0, flags);
    Note->setText(match.isNull() ? QStringLiteral("未找到") : QString());
    if (match.isNull())
        return false;
    box_->setTextCursor(match);
    box_->ensureCursorVisible();
    KeepMatchInSight();
    ReceiveFollow::Of(box_).Moved(); // the box stays on the match while data arrives
    return true;
}

void FindBar::Place(bool top)
{
    const QWidget* view = box_->viewport();
    const int y = top ? 0 : std::max(0, view->height() - frameGeometry().height());
    move(view->mapToGlobal(QPoint(std::max(0, view->width() - width()), y)));
}

QRect FindBar::MatchRect() const
{
    QTextCursor start = box_->textCursor();
    QTextCursor end = start;
    start.setPosition(start.selectionStart());
    end.setPosition(end.selectionEnd());
    return box_->cursorRect(start).united(box_->cursorRect(end));
}

// The box scrolls the match into view at its top edge when going up, where
// the bar stands. A match behind the bar is scrolled clear of it; where the
// box cannot scroll that far, the bar moves to the view's other edge.
void FindBar::KeepMatchInSight()
{
    const QWidget* view = box_->viewport();
    const QRect bar(view->mapFromGlobal(frameGeometry().topLeft()), frameGeometry().size());
    const auto hidden = [&] { return bar.intersects(MatchRect()); };
    if (!isVisible() || !hidden())
        return;
    const bool onTop = bar.center().y() < view->height() / 2;
    QScrollBar* scroll = box_->verticalScrollBar();
    while (hidden()) {
        const int was = scroll->value();
        scroll->setValue(was + (onTop ? -1 : 1));
        if (scroll->value() == was)
            break;
        if (!view->rect().contains(MatchRect())) {
            scroll->setValue(was);
            break;
        }
    }
    if (hidden())
        Place(!onTop);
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
