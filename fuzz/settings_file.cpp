// The settings file's first line, for any bytes the file may hold: one line of
// text, the bytes themselves when they are UTF-8, and what the file reader
// gives for the same bytes in a real file, up to its limit.
#include <QHash>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/require.h"
#include "parking/settings_file.h"

namespace {

// The line's bytes as the file holds them: up to its LF or 0x1A, without CR.
QByteArray LineBytes(QByteArrayView bytes)
{
    QByteArray line;
    for (const char c : bytes) {
        if (c == '\n' || c == '\x1a')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

// What the file readers give for a file with these bytes: the line, unless
// its bytes (without a CR that ends it) are more than the readers take.
std::optional<QString> FileLine(QByteArrayView bytes)
{
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\x1a')
        ++end;
    if (end > 0 && bytes[end - 1] == '\r')
        --end;
    if (end > kLongestSettingsLine)
        return std::nullopt;
    return SettingsLine(bytes);
}

// A named file's line is taken when it is not empty and holds no control
// character other than tab and no U+FFFD.
void CheckNamed(const NamedSettings& named, const QString& line)
{
    bool text = !line.isEmpty();
    for (const QChar c : line)
        text = text && (c.unicode() >= 0x20 || c == u'\t') && c != QChar::ReplacementCharacter;
    if (text)
        Require(named.line == line && named.problem.isEmpty(), "a line of text is the connection string");
    else
        Require(!named.line && !named.problem.isEmpty(), "a line that is no text gives its problem");
}

// A file that the readers open by its path as any other, kept in memory so
// that checking it does not wait for a disk.
QString FileWith(QByteArrayView content)
{
    static const int fd = memfd_create("RegInfo.INI", 0);
    Require(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, content.data(), content.size(), 0) == content.size(),
            "the file is written");
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

void CheckFile(QByteArrayView bytes)
{
    Require(ReadSettingsLine(FileWith(bytes)) == FileLine(bytes), "the file reader gives the line");
    const NamedSettings named = ReadNamedSettings(FileWith(bytes));
    const NamedSettings checked = CheckSettingsLine(SettingsLine(bytes));
    Require(named.line == checked.line && named.problem == checked.problem, "the named file gives the same");
}

// The bytes in a file after enough 'x' that the line ends about the readers'
// limit of 64 KiB.
void CheckChunks(QByteArrayView bytes, size_t hash)
{
    QByteArray padded(65536 - qsizetype(hash % (bytes.size() + 1)), 'x');
    padded += bytes;
    Require(ReadSettingsLine(FileWith(padded)) == FileLine(padded), "the file reader gives a line up to its limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString line = SettingsLine(bytes);
    Require(!line.contains(u'\n') && !line.contains(u'\r'), "the line holds no LF or CR");
    Require(!line.contains(QChar(0x1a)), "the line holds no 0x1A");
    QByteArray lineBytes = LineBytes(bytes);
    if (lineBytes.startsWith("\xEF\xBB\xBF"))
        lineBytes.remove(0, 3); // a leading byte-order mark is no part of the line
    if (lineBytes.isValidUtf8())
        Require(line.toUtf8() == lineBytes, "UTF-8 comes out as it is");
    else
        Require(line.contains(QChar::ReplacementCharacter), "bytes that are no UTF-8 show as such");
    CheckNamed(CheckSettingsLine(line), line);

    // Files, and long ones more so, are slow: only some inputs, always the same ones.
    const size_t hash = qHash(bytes);
    if (hash % 32 == 0)
        CheckFile(bytes);
    if (hash % 1024 == 0)
        CheckChunks(bytes, hash);
    return 0;
}
