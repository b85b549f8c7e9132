// The log lines' form on standard error, in the journal and elsewhere: the
// program's standard error is moved onto a file of the test's own for a while.
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "service/log_format.h"
#include "tests/common/saved_variable.h"

namespace {

Q_LOGGING_CATEGORY(lcTest, "tcpcom.test")

QByteArray JournalStreamOf(int fd)
{
    // Builds device number, colon, inode number, the form in which systemd describes the journal's
    // stream in JOURNAL_STREAM.
    struct stat file{};
    EXPECT_EQ(::fstat(fd, &file), 0);
    return QByteArray::number(qulonglong(file.st_dev)) + ':' + QByteArray::number(qulonglong(file.st_ino));
}

TEST(ServiceLogFormat, OnlyStandardErrorItselfIsTheJournal)
{
    QTemporaryFile file, other;
    ASSERT_TRUE(file.open() && other.open());
    const int fd = int(file.handle());
    const QByteArray itself = JournalStreamOf(fd);
    EXPECT_TRUE(IsJournalStream(itself, fd));
    // Near misses: another file's identity, no value, no colon, a third field, the right inode
    // behind a device that is no number, and a bare colon.
    for (const QByteArray& value : {JournalStreamOf(int(other.handle())), QByteArray(), QByteArray("journal"),
                                    itself + ":1", QByteArray("x:") + itself.split(':')[1], QByteArray(":")})
        EXPECT_FALSE(IsJournalStream(value, fd)) << value.toStdString();
}

// Standard error on a file while this lives; what was written to it then.
class CapturedStandardError {
public:
    // The duplicate is taken before the body redirects descriptor 2; afterwards the original would
    // be lost.
    CapturedStandardError() : saved_(::dup(STDERR_FILENO))
    {
        EXPECT_TRUE(file_.open());
        ::dup2(int(file_.handle()), STDERR_FILENO);
    }
    // Covers a test that leaves early; standard error is back before file_ is destroyed.
    ~CapturedStandardError() { Restore(); }
    QByteArray Restore()
    {
        // Makes a second call harmless: the destructor runs this again after an explicit
        // Restore().
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        // A second handle reads from the start; the redirected descriptor shares its position with
        // file_, which stands after the last write.
        QFile written(file_.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    QTemporaryFile file_;
    int saved_;
};

void LogOneOfEach()
{
    qCDebug(lcTest) << "debug";
    qCInfo(lcTest) << "info";
    qCWarning(lcTest) << "count failed";
    qCCritical(lcTest) << "cannot listen";
}

TEST(ServiceLogFormat, InTheJournalLinesCarryTheirPriorityAndNoTimeStamp)
{
    const SavedVariable journal("JOURNAL_STREAM");
    QLoggingCategory::setFilterRules(QStringLiteral("tcpcom.test.debug=true"));
    CapturedStandardError captured;
    // Must follow the capture, since the value has to identify the file now behind standard error,
    // and precede SetLogFormat(), which picks the form.
    qputenv("JOURNAL_STREAM", JournalStreamOf(STDERR_FILENO));
    SetLogFormat();
    LogOneOfEach();
    qunsetenv("JOURNAL_STREAM");
    SetLogFormat(); // elsewhere: a time stamp first
    qCWarning(lcTest) << "count failed";
    QLoggingCategory::setFilterRules(QString());

    const QList<QByteArray> lines = captured.Restore().split('\n');
    // Five messages, each ending in a line break, split into six parts, the last one empty.
    ASSERT_EQ(lines.size(), 6) << lines.join('|').toStdString();
    // Debug and info share priority 6; a warning is 4 and a critical message 3.
    EXPECT_EQ(lines.mid(0, 4), (QList<QByteArray>{"<6>tcpcom.test debug", "<6>tcpcom.test info",
                                                   "<4>tcpcom.test count failed", "<3>tcpcom.test cannot listen"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) tcpcom\.test count failed$)"))
                    .match(QString::fromUtf8(lines[4]))
                    .hasMatch())
        << lines[4].toStdString();
}

} // namespace
