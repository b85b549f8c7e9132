#include "parking/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

std::optional<QString> ReadSettingsLine(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    QByteArray line;
    char chunk[65536];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        const QByteArrayView bytes(chunk, got);
        qsizetype end = bytes.size();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' || bytes[i] == '\x1a') {
                end = i;
                break;
            }
        }
        line += bytes.first(end);
        if (end < bytes.size())
            break;
    }
    file.close();
    line.replace('\r', QByteArrayView());
    // Like QString::fromUtf8, but a byte-order mark stays in the text.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(utf8(line));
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
    if (line->isEmpty())
        return {std::nullopt, QStringLiteral("its first line is empty")};
    for (const QChar c : *line)
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::ReplacementCharacter)
            return {std::nullopt, QStringLiteral("its first line is not text")};
    return {line, {}};
}
