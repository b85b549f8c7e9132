#pragma once
// Whether a receive box follows the end of what arrives. It does until the
// operator moves its view up from the end (scrolling, a key, a find match) or
// selects text in it, and while the left button is held in it. Then the box
// stays on the text it shows while data arrives, also when its oldest lines
// are trimmed, and a small button at its bottom, "▼ 有新数据", says that more
// came below; clicking it goes to the end. Returning to the end (End or
// Ctrl+End there, scrolling to the bottom) follows it again.
#include <QObject>

class QPlainTextEdit;
class QToolButton;

class ReceiveFollow : public QObject {
    Q_OBJECT
public:
    // The box's own, made on first use; it lives inside the box.
    static ReceiveFollow& Of(QPlainTextEdit* box);

    // Around each batch: Before just before it goes in, After once it is in,
    // with the characters trimmed from the start meanwhile. Following, the caret
    // then stands at the end, nothing is selected and the end is in view.
    // Otherwise the view shows the same text as before and the hint shows.
    void Before();
    void After(qsizetype trimmed);
    // The operator moved the caret or the view in the box (a key, the mouse,
    // a find match): it follows when the view is at the end and nothing is
    // selected. The box's own scroll bar actions are seen without this.
    void Moved();
    // Follows the end again, and shows it: the hint's click, an emptied box.
    void GoToEnd();
    QToolButton* Hint() const { return hint_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReceiveFollow(QPlainTextEdit* box);
    void Follow(bool on);
    void Clicked(bool pressed); // the left button in the box's view
    void PlaceHint();

    QPlainTextEdit* box_;
    QToolButton* hint_;
    bool following_ = true;
    bool scrolling_ = false; // a scroll bar action is taking its value
    bool held_ = false; // the left button, in the box's view
    bool followingAtPress_ = false;
    int top_ = 0; // the first position the view showed before a batch
};
