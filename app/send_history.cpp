#include "app/send_history.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <numeric>

SendHistory::SendHistory(QPlainTextEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }

void SendHistory::SetTexts(const QStringList& texts)
{
    texts_.clear();
    for (const QString& text : texts)
        Add(text);
}

bool SendHistory::Add(const QString& text)
{
    const bool changed =
        !text.isEmpty() && text.size() <= kMostCharacters && (texts_.isEmpty() || texts_.last() != text);
    if (changed) {
        texts_.removeOne(text);
        texts_.append(text);
        qsizetype characters = std::accumulate(texts_.begin(), texts_.end(), qsizetype{0},
                                               [](qsizetype sum, const QString& t) { return sum + t.size(); });
        while (texts_.size() > kMostTexts || characters > kMostCharacters)
            characters -= texts_.takeFirst().size();
    }
    shown_ = texts_.size();
    draft_.clear();
    return changed;
}

bool SendHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            Step(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return false;
}

// The texts to step through are the history and then the draft, which is left
// out when it is the newest text (as right after a send), so that each step
// changes the box.
void SendHistory::Step(qsizetype by)
{
    if (shown_ == texts_.size())
        draft_ = box_->toPlainText();
    const qsizetype last = !texts_.isEmpty() && draft_ == texts_.last() ? texts_.size() - 1 : texts_.size();
    const qsizetype next = std::clamp(std::min(shown_, last) + by, qsizetype{0}, last);
    if (next == std::min(shown_, last))
        return;
    shown_ = next;
    Show(next == texts_.size() ? draft_ : texts_[next]);
}

// The text replaces the box's as one step that Ctrl+Z takes back, with the
// caret at its end.
void SendHistory::Show(const QString& text)
{
    QTextCursor all(box_->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    box_->setTextCursor(all);
}
