/*
 * Runs the program against a prepared SQLite car park and asks it for its metrics over HTTP.
 * StartServing fills the database and writes the settings before the process starts, then waits
 * for two log lines, so a test may scrape once it returns. ScrapeStatus stands apart and needs
 * just an address.
 */
#include "tests/parking/metrics_program.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/parking/written_settings.h"

namespace {

constexpr int kAnswerWaitMs = 10000;

} // namespace

MetricsProgram::MetricsProgram(QString host, ProgramProcess::Start start)
    : host_(std::move(host)), start_(std::move(start))
{
}

void MetricsProgram::StartServing()
{
    // The two ports are picked independently, so they could coincide.
    ASSERT_NE(port, metricsPort);
    database_.Exec(CarParkTables(995, 4));
    const QString where = QStringLiteral("%1:%2").arg(host_).arg(metricsPort);
    const QString settings = WriteSettings(dir_.path(), database_.ConnectionString());
    program = std::make_unique<ProgramProcess>(
        HeadlessArguments(settings, port) + QStringList{"--total", "1000", "--metrics", where}, start_);
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitUntilListening(port)) << program->ErrorOutput().toStdString();
    // Escaped because the dots, and the brackets of "[::1]", have a meaning in a pattern.
    const QString served = QStringLiteral(" metrics at http://%1/metrics$").arg(QRegularExpression::escape(where));
    ASSERT_TRUE(program->WaitForLine(QRegularExpression(served), kAnswerWaitMs))
        << program->ErrorOutput().toStdString();
}

int ScrapeStatus(const QHostAddress& host, quint16 port, const QHostAddress& from)
{
    QTcpSocket scraper;
    if (!from.isNull() && !scraper.bind(from))
        return 0;
    scraper.connectToHost(host, port);
    // The socket buffers this until the connection is made.
    scraper.write("GET /metrics HTTP/1.1\r\nHost: metrics\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    const bool answered = QTest::qWaitFor(
        [&] {
            answer += scraper.readAll();
            // The first line end completes the status line; a refused connection ends the wait
            // early.
            return answer.contains("\r\n") || scraper.state() == QAbstractSocket::UnconnectedState;
        },
        kAnswerWaitMs);
    // "HTTP/1.1 " has nine characters, so "HTTP/1.1 200 OK" gives 200.
    return answered && answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}
