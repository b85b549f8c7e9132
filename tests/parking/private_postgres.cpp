/*
 * Runs a PostgreSQL server of the test's own through the pg_start and pg_stop scripts, which share
 * the folder and so address the same server. The port is chosen once, and a restart keeps it.
 */
#include "tests/parking/private_postgres.h"

#include <QProcess>
#include <QTcpServer>

namespace {

// Runs one of the project's PostgreSQL scripts; returns its output, or
// nothing when it failed.
std::optional<QString> RunScript(const char* name, const QStringList& arguments)
{
    QProcess script;
    script.start(QStringLiteral(TCPCOM_SOURCE_DIR "/scripts/") + QLatin1String(name), arguments);
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace

PrivatePostgres::PrivatePostgres()
{
    QTcpServer probe; // a port that is free right now
    if (probe.listen(QHostAddress::LocalHost, 0))
        port_ = probe.serverPort();
    // Released before pg_start runs, so that the server can bind the port.
    probe.close();
    if (dir_.isValid() && port_ != 0)
        Start();
}

// The stop runs before the members, the folder among them, are destroyed.
PrivatePostgres::~PrivatePostgres() { Stop(); }

// A failed stop prevents the start.
bool PrivatePostgres::Restart() { return Stop() && Start(); }

bool PrivatePostgres::Start()
{
    const std::optional<QString> line = RunScript("pg_start", {dir_.path(), QString::number(port_)});
    if (!line)
        return false;
    connectionString_ = *line;
    return true;
}

bool PrivatePostgres::Stop() { return RunScript("pg_stop", {dir_.path()}).has_value(); }
