/*
 * Decides how log lines look on standard error. SetLogFormat asks IsJournalStream about the
 * descriptor, then either leaves the writing to Qt with a severity prefix in the pattern, or
 * installs WriteStamped, which builds and flushes each line itself.
 */
#include "service/log_format.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "codec/time_stamp.h"

namespace {

// Qt's own pattern cannot write the UTC offset: the stamp goes before the
// pattern's category and message here.
void WriteStamped(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line = (LocalTimeStamp() + u' ' + qFormatLogMessage(type, context, message) + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool IsJournalStream(QByteArrayView journalStream, int fd)
{
    // An unset variable arrives as an empty value, which does not split into two parts and so
    // counts as no journal.
    const QList<QByteArray> parts = journalStream.toByteArray().split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat file{};
    // Both numbers must match, as an inode is unique only within its device; a stream redirected
    // elsewhere fails here although the variable is still set.
    return deviceOk && inodeOk && ::fstat(fd, &file) == 0 && file.st_dev == device && file.st_ino == inode;
}

void SetLogFormat()
{
    if (IsJournalStream(qgetenv("JOURNAL_STREAM"), STDERR_FILENO)) {
        qInstallMessageHandler(nullptr); // Qt's own: the pattern alone
        qSetMessagePattern(QStringLiteral("%{if-debug}<6>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                                          "%{if-critical}<3>%{endif}%{if-fatal}<3>%{endif}%{category} %{message}"));
    } else {
        qSetMessagePattern(QStringLiteral("%{category} %{message}"));
        qInstallMessageHandler(WriteStamped);
    }
}
