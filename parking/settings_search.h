#pragma once
// Where RegInfo.INI is found when the command line names no settings file:
// in the current directory, as always, then in the user's config folder, then
// in the system's, so a program started from the menu (in $HOME) finds a
// set-up made for it.
#include <QString>
#include <QStringList>

#include <optional>

// RegInfo.INI, $XDG_CONFIG_HOME/tcpcom/RegInfo.INI (~/.config/... when
// XDG_CONFIG_HOME is not set) and /etc/tcpcom/RegInfo.INI, in that order.
QStringList SettingsFilePlaces();

// The first of them that exists, or nothing.
std::optional<QString> FindSettingsFile();
