#pragma once
// What an engine's action came to: done, or why not, as an error code (the
// system's errno, or 0 where only the text tells) and a text for people. The
// engines report this way; the window turns a failure into its status text or
// its message box.
#include <QString>

#include <utility>

struct Result {
    int code = 0;
    QString text; // empty when the action was done

    bool Ok() const { return text.isEmpty(); }
    static Result Failed(QString text, int code = 0) { return {code, std::move(text)}; }
};
