#pragma once
// Ends the event loop on SIGTERM and SIGINT, once `closing` has run: with the
// window, closing it as the operator does, so that its close handler runs.
#include <functional>

void QuitOnTermination(const std::function<void()>& closing = {});
