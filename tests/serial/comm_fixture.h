#pragma once
// A component with the panel's settings on the far end of a fresh
// pseudo-terminal pair, its events recorded.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "serial/comm.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/pty_pair.h"

class CommOnPty : public testing::Test {
protected:
    CommOnPty() { UsePanelSettings(comm, pair.Name()); }

    // Opens the port and waits for the write thread's first empty queue.
    bool OpenAndSettle()
    {
        comm.OpenPort();
        return WaitUntil([&] { return probe.empties == 1; });
    }

    // Closes the port, which ends both threads, and runs the events they posted
    // before: the notifications that will ever come of this opening. (One turn
    // of the notifier takes every notification but received data.)
    void CloseAndDeliver()
    {
        comm.ClosePort();
        QCoreApplication::sendPostedEvents();
    }

    PtyPair pair;
    TComm comm;
    CommProbe probe{comm};
};
