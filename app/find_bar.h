#pragma once
// The find bar of the receive boxes: a small tool window over the box, so no
// control of either layout moves. It finds a text forwards or backwards from
// the box's selection, with or without regard to case, and wraps round at
// either end when asked; a match is selected and scrolled into view. Escape
// closes it.
#include <QStringView>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where the next match of `needle` in `text` starts: the first at or after
// `from` going forwards, the last that starts before `from` going backwards;
// when there is none and `wrap` is set, the first (or last) in the whole
// text. None for an empty needle.
std::optional<qsizetype> FindMatch(QStringView text, QStringView needle, qsizetype from, bool backward,
                                   Qt::CaseSensitivity sensitivity, bool wrap);

class FindBar : public QWidget {
public:
    // A tool window of `window`, hidden until Open.
    explicit FindBar(QWidget* window);

    // Shows the bar for the box, over its top right corner, with the text
    // to find selected for typing over.
    void Open(QPlainTextEdit* box);
    QPlainTextEdit* Box() const { return box_; }
    // Selects the next match after (or the previous before) the box's
    // selection; false, leaving the selection, when there is none.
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
    QPlainTextEdit* box_ = nullptr;
};
