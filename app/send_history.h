#pragma once
// A send box's history: the texts it sent, oldest first, each once. Ctrl+Up
// in the box brings back the text sent before the one shown, Ctrl+Down the
// one after it, and past the newest the text that was being typed before going
// back. A text sent again moves to the end. The newest 100 are kept, and no
// more than 32 Ki characters in all, so that the preferences keeping them stay
// small (the window reads no preferences file over 1 MiB).
#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

class SendHistory : public QObject {
public:
    static constexpr qsizetype kMostTexts = 100;
    static constexpr qsizetype kMostCharacters = qsizetype{32} * 1024;

    // Takes the box's Ctrl+Up and Ctrl+Down; goes with the box.
    explicit SendHistory(QPlainTextEdit* box);

    const QStringList& Texts() const { return texts_; }
    // The texts kept before, oldest first, within the bounds.
    void SetTexts(const QStringList& texts);
    // The box sent the text: it is the newest from now on, and going back
    // starts again from the box. Whether the list changed; an empty text is
    // not kept, nor one longer than kMostCharacters.
    bool Add(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(qsizetype by); // -1: an older text, +1: a newer one
    void Show(const QString& text);

    QPlainTextEdit* box_;
    QStringList texts_;
    qsizetype shown_ = 0; // the text in the box: an index into texts_, or texts_.size() for draft_
    QString draft_;       // what was typed before going back
};
