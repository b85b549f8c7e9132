/*
 * Runs the built program as a child process and hands its output and exit to the test.
 * Environment, user, descriptor limit and standard error are settled before the start; afterwards
 * Gather moves both output channels into errors_ and output_, from which LogLines and WaitForLine
 * read. The waits for a line or for the exit turn the test's event loop, so the test's own sockets
 * and timers go on meanwhile.
 */
#include "tests/parking/program_process.h"

#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

constexpr int kStartWaitMs = 20000;
constexpr int kKillWaitMs = 20000;
constexpr int kListenWaitMs = 10000;

// What the program needs and nothing more: no DISPLAY, no QT_* settings, no
// logging rules of the test's own.
QProcessEnvironment ProgramEnvironment()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

} // namespace

QStringList HeadlessArguments(const QString& settingsFile, quint16 port)
{
    return {QStringLiteral("--headless"), QStringLiteral("--settings"), settingsFile, QStringLiteral("--port"),
            QString::number(port)};
}

ProgramProcess::ProgramProcess(const QStringList& arguments, User user) : ProgramProcess(arguments, Start{user, {}, false})
{
}

ProgramProcess::ProgramProcess(const QStringList& arguments, const Start& start)
{
    QProcessEnvironment environment = ProgramEnvironment();
    // Only the first '=' divides name from value: A=b=c sets A to b=c. A setting may also replace
    // the PATH or LANG set above.
    for (const QString& setting : start.environment)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process_.setProcessEnvironment(environment);
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (start.user == User::Unprivileged && uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return; // Started() stays false
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    int errorPipe[2] = {-1, -1};
    if (start.errorReaderGone) {
        // Close-on-exec keeps both ends out of the program; the copy that dup2 makes on standard
        // error lacks the flag and stays open.
        if (::pipe2(errorPipe, O_CLOEXEC) != 0)
            return;
        ::close(errorPipe[0]);
    }
    const bool changeUser = uid != ::geteuid();
    const int errorEnd = errorPipe[1];
    const rlimit descriptors{rlim_t(start.descriptorLimit), rlim_t(start.descriptorLimit)};
    // Runs in the child between fork and exec, after QProcess has set up the channels, so dup2
    // replaces its standard error pipe and errors_ stays empty. Groups and gid change before the
    // uid, as setuid gives up the right to change them.
    process_.setChildProcessModifier([uid, gid, changeUser, errorEnd, descriptors] {
        if (changeUser && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(127);
        if (descriptors.rlim_max > 0 && ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
            ::_exit(127);
        if (errorEnd >= 0 && ::dup2(errorEnd, STDERR_FILENO) < 0)
            ::_exit(127);
    });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { Gather(); });
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { Gather(); });
    process_.start(QStringLiteral(TCPCOM_BINARY), arguments);
    started_ = process_.waitForStarted(kStartWaitMs);
    if (errorEnd >= 0)
        ::close(errorEnd);
}

ProgramProcess::~ProgramProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(kKillWaitMs);
}

long ProgramProcess::ResidentKiB() const
{
    // For "VmRSS: 5120 kB" the number starts after 6 characters; stol skips the blanks and stops
    // at the unit. Once the program has ended its id is 0, no such file opens and the result is
    // -1.
    std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void ProgramProcess::Gather()
{
    errors_ += process_.readAllStandardError();
    output_ += process_.readAllStandardOutput();
}

QStringList ProgramProcess::LogLines() const
{
    // Even empty input splits into one element, so removeLast has one to take. "a\nb" gives only a
    // until b's line end arrives.
    QStringList lines = QString::fromUtf8(errors_).split(u'\n');
    lines.removeLast(); // what follows the last line end is not a whole line yet
    return lines;
}

bool ProgramProcess::WaitUntilListening(quint16 port)
{
    const QRegularExpression listening(QStringLiteral(" tcpcom\\.network listening on port %1$").arg(port));
    return WaitForLine(listening, kListenWaitMs).has_value();
}

std::optional<QString> ProgramProcess::WaitForLine(const QRegularExpression& pattern, int timeoutMs, qsizetype from)
{
    // Lines logged before the call count too: to wait for a new one, pass the present
    // LogLines().size() as `from`.
    std::optional<QString> found;
    const bool seen = QTest::qWaitFor(
        [&] {
            Gather();
            const QStringList lines = LogLines();
            for (qsizetype i = from; i < lines.size() && !found; ++i)
                if (pattern.match(lines[i]).hasMatch())
                    found = lines[i];
            return found.has_value();
        },
        timeoutMs);
    return seen ? found : std::nullopt;
}

void ProgramProcess::Input(const QByteArray& bytes)
{
    process_.write(bytes);
    process_.waitForBytesWritten(kStartWaitMs); // now, not when the test's event loop next runs
    process_.closeWriteChannel();
}

void ProgramProcess::Signal(int number)
{
    if (process_.processId() > 0) // 0 once it has ended: kill() would reach the whole group
        ::kill(pid_t(process_.processId()), number);
}

bool ProgramProcess::WaitForExit(int timeoutMs)
{
    const bool ended = QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    // Takes in what the program wrote just before it ended.
    Gather();
    return ended;
}
