#pragma once
// The window with real peers for both send boxes: COM1 open on a
// pseudo-terminal, the TCP client connected to a peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>

#include "app/form1.h"
#include "tests/common/config_home.h"
#include "tests/common/listener.h"
#include "tests/serial/pty_pair.h"

class SendPeers : public testing::Test {
protected:
    static constexpr int kWaitMs = 20000;

    SendPeers();
    // What the box's side sent, as its device or peer got it.
    QByteArray SentFrom(const QPlainTextEdit* box, qsizetype count);

    PtyPair pair;
    ConfigHome config;
    Listener peer;
    std::unique_ptr<TForm1> form;
};
