#include "parking/settings_file.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "parking/broadcast_log.h"

namespace {

// Where the first line of the bytes ends: at its LF, or at a 0x1A byte.
qsizetype LineEnd(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || bytes[i] == '\x1a')
            return i;
    return bytes.size();
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The bytes of the file up to the end of its first line, or why there are none.
// The file is opened without waiting (a FIFO with no writer would hold the
// program before it ever listens) and read no further than the longest line.
struct FirstLineBytes {
    std::optional<QByteArray> bytes;
    QString problem;
    bool missing = false; // the file does not exist
};

FirstLineBytes ReadFirstLineBytes(const QString& fileName)
{
    const UniqueFd owned(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = owned.Get();
    if (fd < 0)
        return {std::nullopt, SystemReason(errno), errno == ENOENT};
    FirstLineBytes read;
    struct stat file{};
    if (::fstat(fd, &file) != 0) {
        read.problem = SystemReason(errno);
    } else if (S_ISDIR(file.st_mode)) {
        read.problem = QStringLiteral("is a directory");
    } else if (!S_ISREG(file.st_mode)) {
        read.problem = QStringLiteral("is not a regular file");
    } else {
        // The longest line, its CR, and one byte more that tells a line that
        // is too long.
        QByteArray bytes(kLongestSettingsLine + 2, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                read.problem = SystemReason(errno);
                break;
            }
            if (n == 0 || LineEnd(QByteArrayView(bytes.constData() + got, n)) < n) {
                got += n;
                break;
            }
            got += n;
        }
        bytes.truncate(got);
        const qsizetype end = LineEnd(bytes);
        const bool crLf = end == kLongestSettingsLine + 1 && bytes[kLongestSettingsLine] == '\r';
        if (read.problem.isEmpty() && end > kLongestSettingsLine && !crLf)
            read.problem = QStringLiteral("first line longer than %1 KiB").arg(kLongestSettingsLine / 1024);
        else if (read.problem.isEmpty())
            read.bytes = bytes;
    }
    return read;
}

} // namespace

QString SettingsLine(QByteArrayView bytes)
{
    QByteArray line = bytes.first(LineEnd(bytes)).toByteArray();
    line.replace('\r', QByteArrayView());
    // Stateless: a character cut short at the end shows as U+FFFD rather than
    // wait for more. A leading byte-order mark is dropped.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return QString(utf8(line));
}

std::optional<QString> ReadSettingsLine(const QString& fileName)
{
    const FirstLineBytes read = ReadFirstLineBytes(fileName);
    if (!read.bytes) {
        if (!read.missing)
            qCWarning(lcDatabase).noquote() << "settings file" << fileName << read.problem
                                            << "- the built-in connection string is used";
        return std::nullopt;
    }
    return SettingsLine(*read.bytes);
}

NamedSettings ReadNamedSettings(const QString& fileName)
{
    const FirstLineBytes read = ReadFirstLineBytes(fileName);
    if (!read.bytes)
        return {std::nullopt, read.problem};
    return CheckSettingsLine(SettingsLine(*read.bytes));
}

NamedSettings CheckSettingsLine(const QString& line)
{
    if (line.isEmpty())
        return {std::nullopt, QStringLiteral("its first line is empty")};
    for (const QChar c : line)
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::ReplacementCharacter)
            return {std::nullopt, QStringLiteral("its first line is not text")};
    return {line, {}};
}
