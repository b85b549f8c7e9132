#pragma once
#include <QWidget>

#include <exception>
#include <type_traits>
#include <utility>

// The error box: a modal critical box with the text.
void ShowErrorBox(QWidget* parent, const QString& text);

// Shows a failure that left a handler in the error box.
void ShowHandlerError(QWidget* parent, const std::exception& error);

// Calls the handler with the signal's arguments, or with none: signals may
// carry arguments that the handler does not take. (A template of its own, so
// that the call without arguments depends on the handler's type and is only
// made for a handler that takes none.)
template <class Handler, class... Args>
void CallHandler(const Handler& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const Handler&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

// Wraps a handler so that no exception leaves it: the failure is shown in the
// error box and the program goes on; what the handler changed stays changed.
template <class Handler>
auto Guarded(QWidget* parent, Handler handler)
{
    return [parent, handler = std::move(handler)](auto&&... args) {
        try {
            CallHandler(handler, std::forward<decltype(args)>(args)...);
        } catch (const std::exception& error) {
            ShowHandlerError(parent, error);
        }
    };
}
