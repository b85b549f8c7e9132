/*
 * Picks the settings file by testing a fixed list of places in order; the first that exists wins,
 * even when its content later proves unusable.
 */
#include "parking/settings_search.h"

#include <QFileInfo>
#include <QStandardPaths>

QStringList SettingsFilePlaces()
{
    return {QStringLiteral("RegInfo.INI"),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/tcpcom/RegInfo.INI"),
            QStringLiteral("/etc/tcpcom/RegInfo.INI")};
}

std::optional<QString> FindSettingsFile()
{
    for (const QString& place : SettingsFilePlaces())
        if (QFileInfo::exists(place))
            return place;
    return std::nullopt;
}
