#pragma once
// The set-up of the metrics tests: the program without a window on a SQLite
// car park where 5 of 1000 spaces are free, serving its metrics, and a
// scraper that asks for them over a plain connection.
#include <QHostAddress>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "tests/network/loopback_peer.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"

class MetricsProgram {
public:
    // `host` as --metrics takes it: "127.0.0.1", "[::1]".
    explicit MetricsProgram(QString host = QStringLiteral("127.0.0.1"), ProgramProcess::Start start = {});

    // Starts the program and waits until its log says it serves the metrics;
    // the test fails when it does not.
    void StartServing();

    const uint16_t port = UnusedPort();        // the displays'
    const uint16_t metricsPort = UnusedPort(); // the metrics'
    std::unique_ptr<ProgramProcess> program;

private:
    SqliteDatabase database_;
    QTemporaryDir dir_;
    QString host_;
    ProgramProcess::Start start_;
};

// The status of the answer to GET /metrics at host:port, asked for from the
// local address `from` (any, when null); 0 when no answer came.
int ScrapeStatus(const QHostAddress& host, quint16 port, const QHostAddress& from = {});
