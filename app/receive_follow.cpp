#include "app/receive_follow.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Between the hint and the corner of the box's view.
constexpr int kHintMargin = 4;

// The box's scroll bar counts the lines of the text as the box lays them out;
// these go from such a line to the position it starts at, and back.
int TopPosition(const QPlainTextEdit* box)
{
    const int line = box->verticalScrollBar()->value();
    const QTextBlock block = box->document()->findBlockByLineNumber(line);
    const QTextLayout* layout = block.layout();
    const int within = line - block.firstLineNumber();
    if (within > 0 && layout && within < layout->lineCount())
        return block.position() + layout->lineAt(within).textStart();
    return block.position();
}

// Whether the end of the text is in view. The box's own scrolling to the
// caret may leave its scroll bar a line short of the maximum.
bool EndInView(const QPlainTextEdit* box)
{
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    return box->viewport()->rect().contains(box->cursorRect(end));
}

int LineAt(const QTextDocument* document, int position)
{
    const QTextBlock block = document->findBlock(position);
    const QTextLayout* layout = block.layout();
    int line = block.firstLineNumber();
    if (layout && layout->lineCount() > 0)
        line += layout->lineForTextPosition(position - block.position()).lineNumber();
    return line;
}

} // namespace

ReceiveFollow& ReceiveFollow::Of(QPlainTextEdit* box)
{
    auto* follow = box->findChild<ReceiveFollow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!follow)
        follow = new ReceiveFollow(box);
    return *follow;
}

ReceiveFollow::ReceiveFollow(QPlainTextEdit* box) : QObject(box), box_(box), hint_(new QToolButton(box))
{
    hint_->setText(QStringLiteral("▼ 有新数据"));
    hint_->setFocusPolicy(Qt::NoFocus); // the box's tab order stays as it is
    hint_->setCursor(Qt::PointingHandCursor);
    hint_->hide();
    connect(hint_, &QToolButton::clicked, this, &ReceiveFollow::GoToEnd);
    // Wheel, scroll bar, Page Up and Page Down: the bar takes the action's
    // value right after announcing it, and the view follows the bar before
    // this hears of the new value. Scrolling while text is selected with the
    // mouse is judged when the button is let go.
    QScrollBar* bar = box->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar] {
        if (held_)
            return;
        if (bar->sliderPosition() == bar->value())
            Follow(EndInView(box_));
        else
            scrolling_ = true;
    });
    connect(bar, &QAbstractSlider::valueChanged, this, [this] {
        if (std::exchange(scrolling_, false))
            Follow(EndInView(box_));
    });
    box->installEventFilter(this);
    box->viewport()->installEventFilter(this);
}

void ReceiveFollow::Before()
{
    if (!following_)
        top_ = TopPosition(box_);
}

void ReceiveFollow::After(qsizetype trimmed)
{
    if (following_) {
        box_->moveCursor(QTextCursor::End);
        box_->ensureCursorVisible();
        return;
    }
    if (trimmed > 0) // the same text on top, unless it went too
        box_->verticalScrollBar()->setValue(LineAt(box_->document(), int(std::max<qsizetype>(0, top_ - trimmed))));
    PlaceHint();
    hint_->show();
    hint_->raise();
}

void ReceiveFollow::Moved() { Follow(EndInView(box_) && !box_->textCursor().hasSelection()); }

// Text being selected with the mouse stays as it is until the button is let
// go. A click that selected nothing leaves the box following, as it was, even
// if data came meanwhile.
void ReceiveFollow::Clicked(bool pressed)
{
    held_ = pressed;
    if (pressed) {
        followingAtPress_ = following_;
        Follow(false);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            const bool atEnd = std::exchange(followingAtPress_, false) || EndInView(box_);
            Follow(atEnd && !box_->textCursor().hasSelection());
        },
        Qt::QueuedConnection);
}

void ReceiveFollow::GoToEnd()
{
    Follow(true);
    box_->moveCursor(QTextCursor::End);
    box_->ensureCursorVisible();
}

void ReceiveFollow::Follow(bool on)
{
    following_ = on;
    if (on)
        hint_->hide();
}

void ReceiveFollow::PlaceHint()
{
    const QRect view = box_->viewport()->geometry();
    hint_->adjustSize();
    hint_->move(std::max(view.left(), view.right() + 1 - kHintMargin - hint_->width()),
                std::max(view.top(), view.bottom() + 1 - kHintMargin - hint_->height()));
}

bool ReceiveFollow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == box_->viewport() && !hint_->isHidden())
            PlaceHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click
    case QEvent::MouseButtonRelease:
        if (static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Clicked(event->type() != QEvent::MouseButtonRelease);
            break;
        }
        [[fallthrough]];
    case QEvent::KeyPress:
        // Judged once the box has moved its caret.
        QMetaObject::invokeMethod(this, &ReceiveFollow::Moved, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}
