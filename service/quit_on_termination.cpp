#include "service/quit_on_termination.h"

#include <QCoreApplication>

#include <signal.h>

#include "service/signal_handling.h"

void QuitOnTermination()
{
    for (const int signal : {SIGTERM, SIGINT})
        OnSignal(signal, [] { QCoreApplication::quit(); });
}
