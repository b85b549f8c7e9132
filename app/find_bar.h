#pragma once
// The find bar of the receive boxes: a small tool window over the box, so no
// control of either layout moves. It finds a text forwards or backwards from
// the box's selection, with or without regard to case, and wraps round at
// either end when asked; a match is selected and scrolled into view, clear
// of the bar. Escape closes it.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FindBar : public QWidget {
public:
    // A tool window of `window`, hidden until Open.
    explicit FindBar(QWidget* window);

    // Shows the bar for the box, over its top right corner, with the text
    // to find selected for typing over.
    void Open(QPlainTextEdit* box);
    QPlainTextEdit* Box() const { return box_; }
    // Selects the first match that starts at or after the end of the box's
    // selection, or going backwards the last that starts before its start;
    // with Wrap ticked and none there, the first (last) in the whole box.
    // False, leaving the selection, when there is none. A match lies within
    // one paragraph of the box.
    bool Find(bool backward);

    QLineEdit* Text;
    QCheckBox* MatchCase;
    QCheckBox* Wrap;
    QPushButton* Previous;
    QPushButton* Next;
    QLabel* Note; // "未找到" after a search that found nothing

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Over the top or the bottom right corner of the box's view.
    void Place(bool top);
    // Where the selected match is drawn, in the coordinates of the box's view.
    QRect MatchRect() const;
    void KeepMatchInSight();

    QPlainTextEdit* box_ = nullptr;
};
