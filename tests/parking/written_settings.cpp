/*
 * Replaces the settings file with one UTF-8 line and returns its path even when it could not be
 * opened.
 */
#include "tests/parking/written_settings.h"

#include <QDir>
#include <QFile>

QString WriteSettings(const QString& directory, const QString& connectionString)
{
    QString path = QDir(directory).filePath(QStringLiteral("RegInfo.INI"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(connectionString.toUtf8() + "\r\n");
    return path;
}
