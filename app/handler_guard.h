#pragma once
#include <QWidget>

#include <exception>
#include <type_traits>
#include <utility>

// The error box: a modal critical box with the text.
void ShowErrorBox(QWidget* parent, const QString& text);

// Shows a failure that left a handler in the error box.
void ShowHandlerError(QWidget* parent, const std::exception& error);

// Wraps a handler so that no exception leaves it: the failure is shown in the
// error box and the program goes on; what the handler changed stays changed.
template <class Handler>
auto Guarded(QWidget* parent, Handler handler)
{
    return [parent, handler = std::move(handler)](auto&&... args) {
        try {
            // Signals may carry arguments that the handler does not take.
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        } catch (const std::exception& error) {
            ShowHandlerError(parent, error);
        }
    };
}
