#include "parking/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Where the first line of the bytes ends: at its LF, or at a 0x1A byte.
qsizetype LineEnd(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || bytes[i] == '\x1a')
            return i;
    return bytes.size();
}

} // namespace

QString SettingsLine(QByteArrayView bytes)
{
    QByteArray line = bytes.first(LineEnd(bytes)).toByteArray();
    line.replace('\r', QByteArrayView());
    // Like QString::fromUtf8, but a byte-order mark stays in the text. Stateless:
    // a character cut short at the end shows as U+FFFD rather than wait for more.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return QString(utf8(line));
}

std::optional<QString> ReadSettingsLine(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    // Only as far as the chunk that ends the first line.
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        const QByteArrayView piece(chunk, got);
        bytes += piece;
        if (LineEnd(piece) < piece.size())
            break;
    }
    file.close();
    return SettingsLine(bytes);
}

NamedSettings ReadNamedSettings(const QString& fileName)
{
    if (QFileInfo(fileName).isDir())
        return {std::nullopt, QStringLiteral("is a directory")};
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly))
        return {std::nullopt, probe.errorString()};
    probe.close();
    const std::optional<QString> line = ReadSettingsLine(fileName);
    if (!line)
        return {std::nullopt, QStringLiteral("cannot be read")};
    return CheckSettingsLine(*line);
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
