/*
 * Runs system tools as child processes and finds out, by trying, whether this system lets a test
 * have its own network namespace. Tools are looked up afresh on each call, and an empty result
 * carries the verdict: success for RunTool, no obstacle for NamespaceMissing, but no usable
 * launcher for NamespaceLauncher.
 */
#include "tests/network/net_namespace.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// A system tool, also where only root's search path would find it; empty
// when the system has none.
QString Tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

} // namespace

std::string RunTool(const QString& name, const QStringList& arguments, QByteArray* output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(Tool(name), arguments);
    // A tool that cannot start, runs past 20 seconds, crashes or exits nonzero counts as failed.
    const bool ran = tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    const QByteArray said = tool.readAll();
    if (output)
        *output = said;
    if (ran)
        return {};
    return QStringLiteral("%1 %2: %3").arg(name, arguments.join(' '), QString::fromLocal8Bit(said)).toStdString();
}

QStringList NamespaceLauncher()
{
    const QString unshare = Tool(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return {};
    QStringList launcher{unshare, QStringLiteral("--net")};
    // Without root, a user namespace of its own lets the child be root there.
    if (::geteuid() != 0)
        launcher << QStringLiteral("--map-root-user");
    // Having unshare is not enough, as the system may refuse the namespace, so the same command is
    // first tried on the harmless tool true. mid(1) drops the program's path, which execute takes
    // separately.
    return QProcess::execute(unshare, launcher.mid(1) << QStringLiteral("true")) == 0 ? launcher : QStringList();
}

std::string NamespaceMissing(const QStringList& tools)
{
    if (NamespaceLauncher().isEmpty())
        return "this system gives the test no network namespace of its own "
               "(unshare --net needs root or user namespaces)";
    for (const QString& tool : tools)
        if (Tool(tool).isEmpty())
            return QStringLiteral("%1 is needed and not installed").arg(tool).toStdString();
    return {};
}
