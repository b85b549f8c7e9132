#include "app/preferences.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kLayout = QStringLiteral("window/layout");
const QString kWorkbenchGeometry = QStringLiteral("window/workbench_geometry");
const QString kWorkbenchMaximized = QStringLiteral("window/workbench_maximized");
const QString kGreet = QStringLiteral("broadcast/greet");
const QString kReconnect = QStringLiteral("network/reconnect");
const QString kWorkbench = QStringLiteral("workbench");
const QString kOriginal = QStringLiteral("original");

} // namespace

QString Preferences::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tcpcom/tcpcom.conf");
}

Preferences::Preferences(QString file) : file_(std::move(file))
{
    const QSettings settings(file_, QSettings::IniFormat);
    if (settings.value(kLayout).toString().trimmed().toLower() == kWorkbench)
        layout_ = WindowLayout::Workbench;
    if (const QRect geometry = settings.value(kWorkbenchGeometry).toRect(); geometry.isValid())
        workbenchPlace_ = WindowPlace{geometry, settings.value(kWorkbenchMaximized).toBool()};
    greet_ = settings.value(kGreet).toBool();
    reconnect_ = settings.value(kReconnect).toBool();
}

void Preferences::SetLayout(WindowLayout layout)
{
    if (layout == layout_)
        return;
    layout_ = layout;
    Write(kLayout, layout == WindowLayout::Workbench ? kWorkbench : kOriginal);
}

void Preferences::SetWorkbenchPlace(const WindowPlace& place)
{
    if (place == workbenchPlace_)
        return;
    workbenchPlace_ = place;
    Write(kWorkbenchGeometry, place.geometry);
    Write(kWorkbenchMaximized, place.maximized);
}

void Preferences::SetReconnect(bool on)
{
    if (on == reconnect_)
        return;
    reconnect_ = on;
    Write(kReconnect, on);
}

// A file that cannot be written costs the choice at the next start, nothing
// more: the window goes on as chosen.
void Preferences::Write(const QString& key, const QVariant& value) const
{
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote() << "tcpcom: preferences not saved to" << file_;
}
