#include "service/quit_on_termination.h"

#include <QCoreApplication>

#include <signal.h>

#include "service/signal_handling.h"

void QuitOnTermination(const std::function<void()>& closing)
{
    for (const int signal : {SIGTERM, SIGINT})
        OnSignal(signal, [closing] {
            if (closing)
                closing();
            // Every event loop ends, a message box's too: nothing left open
            // may keep the program from its end.
            QCoreApplication::exit(0);
        });
}
