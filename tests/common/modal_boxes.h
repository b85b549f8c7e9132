#pragma once
#include <QString>

#include <functional>
#include <vector>

// A message box that appeared while a test action ran.
struct ShownBox {
    QString title;
    QString text;
};

// Runs the action and answers every modal message box it opens with OK,
// returning what each box showed, in order: the caller checks them. A file
// dialog it opens gets `fileName` chosen, or is cancelled when that is empty.
[[nodiscard]] std::vector<ShownBox> AnswerBoxes(const std::function<void()>& action,
                                                const QString& fileName = QString());

// From now on a modal dialog that opens outside AnswerBoxes fails the test
// that is running, naming the dialog, and is closed so the test goes on.
void FailOnUnexpectedDialogs();
