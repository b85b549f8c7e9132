#include "service/process_metrics.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {

QByteArray ReadAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // Files in /proc have no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// When the system started, in seconds since the epoch.
qint64 BootTime()
{
    for (const QByteArray& line : ReadAll("/proc/stat").split('\n'))
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

} // namespace

ProcessMetrics ReadProcessMetrics()
{
    ProcessMetrics figures;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    // The fields after the command's name, which is in parentheses and may
    // hold spaces: the state (field 3) first.
    const QByteArray stat = ReadAll("/proc/self/stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const auto field = [&fields](int number) { return fields.value(number - 3).toLongLong(); };
    if (fields.size() >= 22 && ticks > 0) {
        figures.cpuSeconds = double(field(14) + field(15)) / ticks; // utime, stime
        figures.startTimeSeconds = double(BootTime()) + double(field(22)) / ticks;
        figures.residentBytes = field(24) * ::sysconf(_SC_PAGESIZE);
    }
    figures.openDescriptors = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        figures.maxDescriptors = qint64(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<qint64>::max()));
    return figures;
}
