#include "app/preferences.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

#include "app/repeated_send.h"

namespace {

const QString kLayout = QStringLiteral("window/layout");
const QString kWorkbenchGeometry = QStringLiteral("window/workbench_geometry");
const QString kWorkbenchMaximized = QStringLiteral("window/workbench_maximized");
const QString kGreet = QStringLiteral("broadcast/greet");
const QString kTimestamps = QStringLiteral("/timestamps");
const QString kLineEnding = QStringLiteral("/line_ending");
const QString kRepeatMs = QStringLiteral("/repeat_ms");
const QString kEcho = QStringLiteral("/echo");
const QString kReconnect = QStringLiteral("network/reconnect");
const QString kWorkbench = QStringLiteral("workbench");
const QString kOriginal = QStringLiteral("original");

QString Group(Side side) { return side == Side::Serial ? QStringLiteral("serial") : QStringLiteral("network"); }

SideOptions ReadOptions(const QSettings& settings, Side side)
{
    const QString group = Group(side);
    SideOptions options;
    options.timestamps = settings.value(group + kTimestamps).toBool();
    options.lineEnding = LineEndingFromKey(settings.value(group + kLineEnding).toString());
    bool number = false;
    const int repeatMs = settings.value(group + kRepeatMs).toInt(&number);
    if (number && repeatMs >= RepeatedSend::kShortestMs && repeatMs <= RepeatedSend::kLongestMs)
        options.repeatMs = repeatMs;
    options.echo = settings.value(group + kEcho).toBool();
    return options;
}

// A value the key may hold, or the default.
QString OneOf(const QSettings& settings, const QString& key, const QStringList& values, const QString& otherwise)
{
    const QString value = settings.value(key).toString().trimmed().toLower();
    return values.contains(value) ? value : otherwise;
}

SerialLine ReadLine(const QSettings& settings)
{
    SerialLine line;
    bool number = false;
    const int dataBits = settings.value(QStringLiteral("serial/data_bits")).toInt(&number);
    if (number && dataBits >= 5 && dataBits <= 8)
        line.dataBits = dataBits;
    line.parity = OneOf(settings, QStringLiteral("serial/parity"), {"none", "odd", "even", "mark", "space"}, line.parity);
    line.stopBits = OneOf(settings, QStringLiteral("serial/stop_bits"), {"1", "1.5", "2"}, line.stopBits);
    line.flow = OneOf(settings, QStringLiteral("serial/flow"), {"none", "rtscts", "xonxoff"}, line.flow);
    line.reopen = settings.value(QStringLiteral("serial/reopen")).toBool();
    line.port = settings.value(QStringLiteral("serial/port")).toString();
    line.hexSend = settings.value(QStringLiteral("serial/hex_send")).toBool();
    return line;
}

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
    line_ = ReadLine(settings);
    serial_ = ReadOptions(settings, Side::Serial);
    network_ = ReadOptions(settings, Side::Network);
    reconnect_ = settings.value(kReconnect).toBool();
}

void Preferences::SetLine(const SerialLine& line)
{
    const SerialLine before = std::exchange(line_, line);
    const std::pair<QString, std::pair<QVariant, QVariant>> keys[] = {
        {QStringLiteral("serial/data_bits"), {line.dataBits, before.dataBits}},
        {QStringLiteral("serial/parity"), {line.parity, before.parity}},
        {QStringLiteral("serial/stop_bits"), {line.stopBits, before.stopBits}},
        {QStringLiteral("serial/flow"), {line.flow, before.flow}},
        {QStringLiteral("serial/reopen"), {line.reopen, before.reopen}},
        {QStringLiteral("serial/port"), {line.port, before.port}},
        {QStringLiteral("serial/hex_send"), {line.hexSend, before.hexSend}},
    };
    for (const auto& [key, values] : keys)
        if (values.first != values.second)
            Write(key, values.first);
}

void Preferences::SetOptions(Side side, const SideOptions& options)
{
    SideOptions& kept = side == Side::Serial ? serial_ : network_;
    const SideOptions before = std::exchange(kept, options);
    const QString group = Group(side);
    if (options.timestamps != before.timestamps)
        Write(group + kTimestamps, options.timestamps);
    if (options.lineEnding != before.lineEnding)
        Write(group + kLineEnding, LineEndingKey(options.lineEnding));
    if (options.repeatMs != before.repeatMs)
        Write(group + kRepeatMs, options.repeatMs);
    if (options.echo != before.echo)
        Write(group + kEcho, options.echo);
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
