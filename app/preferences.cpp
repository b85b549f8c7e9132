/*
 * Keeps the operator's choices in memory and in an INI file. The constructor reads the file once;
 * after that each setter updates its field, works out which keys differ from before and passes
 * those to Write. Unusable looks at the file before QSettings opens it, for reading and for
 * writing alike. Once it has found a problem, usable_ stays false for the life of the object: the
 * setters still change what is in memory, but nothing more reaches the file.
 */
#include "app/preferences.h"

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "session/repeated_send.h"
#include "base/unique_fd.h"

namespace {

const QString kLayout = QStringLiteral("window/layout");
const QString kWorkbenchGeometry = QStringLiteral("window/workbench_geometry");
const QString kWorkbenchMaximized = QStringLiteral("window/workbench_maximized");
const QString kGreet = QStringLiteral("broadcast/greet");
// The keys that begin with a slash exist once per side and are completed by Group: "/echo" becomes
// "serial/echo" or "network/echo".
const QString kTimestamps = QStringLiteral("/timestamps");
const QString kLineEnding = QStringLiteral("/line_ending");
const QString kRepeatMs = QStringLiteral("/repeat_ms");
const QString kEcho = QStringLiteral("/echo");
const QString kEscapes = QStringLiteral("/escapes");
const QString kChecksum = QStringLiteral("/checksum");
const QString kHistory = QStringLiteral("/history");
const QString kReconnect = QStringLiteral("network/reconnect");
const QString kWorkbench = QStringLiteral("workbench");
const QString kOriginal = QStringLiteral("original");

QString Group(Side side) { return side == Side::Serial ? QStringLiteral("serial") : QStringLiteral("network"); }

// Reads one side's options. A missing key gives an invalid QVariant, which turns into false or an
// empty string, so a file without these keys needs no case of its own.
SideOptions ReadOptions(const QSettings& settings, Side side)
{
    const QString group = Group(side);
    SideOptions options;
    options.timestamps = settings.value(group + kTimestamps).toBool();
    options.lineEnding = LineEndingFromKey(settings.value(group + kLineEnding).toString());
    bool number = false;
    const int repeatMs = settings.value(group + kRepeatMs).toInt(&number);
    // A missing value, a text that is no number and an interval out of range all leave the default
    // of SideOptions; both limits themselves are accepted.
    if (number && repeatMs >= RepeatedSend::kShortestMs && repeatMs <= RepeatedSend::kLongestMs)
        options.repeatMs = repeatMs;
    options.echo = settings.value(group + kEcho).toBool();
    options.escapes = settings.value(group + kEscapes).toBool();
    options.checksum = ChecksumNamed(settings.value(group + kChecksum).toString().trimmed().toLower());
    return options;
}

// No checksum is written as the word "none" rather than by removing the key, so that switching it
// off is a change like the others in SetOptions.
QString ChecksumKey(const std::optional<Checksum>& checksum)
{
    return checksum ? ChecksumName(*checksum) : QStringLiteral("none");
}

// A value the key may hold, or the default.
QString OneOf(const QSettings& settings, const QString& key, const QStringList& values, const QString& otherwise)
{
    const QString value = settings.value(key).toString().trimmed().toLower();
    return values.contains(value) ? value : otherwise;
}

// Starts from the defaults of SerialLine and replaces only what the file gives in a known form. A
// parity of " Even " is trimmed and lowered to "even" and taken; "evn" leaves the default.
SerialLine ReadLine(const QSettings& settings)
{
    SerialLine line;
    bool number = false;
    const int dataBits = settings.value(QStringLiteral("serial/data_bits")).toInt(&number);
    // The range is checked apart from the conversion: "9" is a number, yet it leaves the default.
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

// Why the file cannot be the preferences, or nothing when it can: missing (a
// first start), or a regular file of at most kLargestFile. It is looked at
// without waiting, so that a FIFO with no writer holds no start-up.
std::optional<QString> Unusable(const QString& file)
{
    const UniqueFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // ENOENT also covers a missing directory on the way to the file, which is the usual state
    // before the first save.
    if (!fd)
        return errno == ENOENT ? std::nullopt : std::optional(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status{};
    if (::fstat(fd.Get(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A directory can be opened for reading without an error, so it is turned away here and not
    // above.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    if (status.st_size > Preferences::kLargestFile)
        return QStringLiteral("larger than %1 KiB").arg(Preferences::kLargestFile / 1024);
    return std::nullopt;
}

void WarnUnusable(const QString& file, const QString& problem)
{
    qWarning().noquote() << "tcpcom: preferences file" << file << "-" << problem
                         << "- the defaults are used and no choice is saved to it";
}

} // namespace

// With the usual settings of a Linux desktop this is ~/.config/tcpcom/tcpcom.conf.
QString Preferences::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tcpcom/tcpcom.conf");
}

// Reads the one key without building a Preferences object; an unusable file counts as not
// greeting, after a warning.
bool Preferences::ReadGreet(const QString& file)
{
    if (const std::optional<QString> problem = Unusable(file)) {
        WarnUnusable(file, *problem);
        return false;
    }
    return QSettings(file, QSettings::IniFormat).value(kGreet).toBool();
}

Preferences::Preferences(QString file) : file_(std::move(file))
{
    if (const std::optional<QString> problem = Unusable(file_)) {
        WarnUnusable(file_, *problem);
        // The members keep their initial values, and Write returns at once from now on.
        usable_ = false;
        return;
    }
    const QSettings settings(file_, QSettings::IniFormat);
    if (settings.value(kLayout).toString().trimmed().toLower() == kWorkbench)
        layout_ = WindowLayout::Workbench;
    // A missing or unreadable geometry gives an invalid rectangle. The place then stays empty and
    // the maximised flag is ignored, as it means nothing without a geometry.
    if (const QRect geometry = settings.value(kWorkbenchGeometry).toRect(); geometry.isValid())
        workbenchPlace_ = WindowPlace{geometry, settings.value(kWorkbenchMaximized).toBool()};
    greet_ = settings.value(kGreet).toBool();
    line_ = ReadLine(settings);
    serial_ = ReadOptions(settings, Side::Serial);
    network_ = ReadOptions(settings, Side::Network);
    // An INI file holds a list of one text as a plain string; toStringList makes it a list again.
    serialHistory_ = settings.value(Group(Side::Serial) + kHistory).toStringList();
    networkHistory_ = settings.value(Group(Side::Network) + kHistory).toStringList();
    reconnect_ = settings.value(kReconnect).toBool();
}

void Preferences::SetLine(const SerialLine& line)
{
    // Takes the new line into memory and keeps the old one for the comparison, so the choice holds
    // for this run even if the file cannot be written.
    const SerialLine before = std::exchange(line_, line);
    // Each key with its new and its old value. If only the parity goes from "none" to "even", the
    // loop below passes on the single change serial/parity = even, and the other keys in the file
    // are left alone.
    const std::pair<QString, std::pair<QVariant, QVariant>> keys[] = {
        {QStringLiteral("serial/data_bits"), {line.dataBits, before.dataBits}},
        {QStringLiteral("serial/parity"), {line.parity, before.parity}},
        {QStringLiteral("serial/stop_bits"), {line.stopBits, before.stopBits}},
        {QStringLiteral("serial/flow"), {line.flow, before.flow}},
        {QStringLiteral("serial/reopen"), {line.reopen, before.reopen}},
        {QStringLiteral("serial/port"), {line.port, before.port}},
        {QStringLiteral("serial/hex_send"), {line.hexSend, before.hexSend}},
    };
    Changes changes;
    for (const auto& [key, values] : keys)
        if (values.first != values.second)
            changes.emplace_back(key, values.first);
    Write(changes);
}

void Preferences::SetOptions(Side side, const SideOptions& options)
{
    // A reference, so the exchange below changes the member of the chosen side.
    SideOptions& kept = side == Side::Serial ? serial_ : network_;
    const SideOptions before = std::exchange(kept, options);
    const QString group = Group(side);
    Changes changes;
    if (options.timestamps != before.timestamps)
        changes.emplace_back(group + kTimestamps, options.timestamps);
    if (options.lineEnding != before.lineEnding)
        changes.emplace_back(group + kLineEnding, LineEndingKey(options.lineEnding));
    if (options.repeatMs != before.repeatMs)
        changes.emplace_back(group + kRepeatMs, options.repeatMs);
    if (options.echo != before.echo)
        changes.emplace_back(group + kEcho, options.echo);
    if (options.escapes != before.escapes)
        changes.emplace_back(group + kEscapes, options.escapes);
    if (options.checksum != before.checksum)
        changes.emplace_back(group + kChecksum, ChecksumKey(options.checksum));
    Write(changes);
}

void Preferences::SetHistory(Side side, const QStringList& texts)
{
    QStringList& kept = side == Side::Serial ? serialHistory_ : networkHistory_;
    if (texts == kept)
        return;
    kept = texts;
    Write({{Group(side) + kHistory, texts}});
}

void Preferences::SetLayout(WindowLayout layout)
{
    if (layout == layout_)
        return;
    layout_ = layout;
    Write({{kLayout, layout == WindowLayout::Workbench ? kWorkbench : kOriginal}});
}

void Preferences::SetWorkbenchPlace(const WindowPlace& place)
{
    // While no place is known the optional is empty and equals no place, so the first one is
    // written.
    if (place == workbenchPlace_)
        return;
    workbenchPlace_ = place;
    Write({{kWorkbenchGeometry, place.geometry}, {kWorkbenchMaximized, place.maximized}});
}

void Preferences::SetReconnect(bool on)
{
    if (on == reconnect_)
        return;
    reconnect_ = on;
    Write({{kReconnect, on}});
}

// The changed keys go to the file together, in one read and one write of it.
// A file that cannot be written costs the choices at the next start, nothing
// more: the window goes on as chosen. A file that is not the preferences (a
// FIFO, or one far too large) is left as it is.
void Preferences::Write(const Changes& changes)
{
    if (changes.empty() || !usable_)
        return;
    // Looked at again before each write, since the file may have been replaced since it was read.
    // As usable_ then turns false, the warning is not repeated with every further choice.
    if (const std::optional<QString> problem = Unusable(file_)) {
        WarnUnusable(file_, *problem);
        usable_ = false;
        return;
    }
    // Opened afresh for each write, so keys that others have changed in the file meanwhile are
    // kept unless they are among the changes.
    QSettings settings(file_, QSettings::IniFormat);
    for (const auto& [key, value] : changes)
        settings.setValue(key, value);
    // Writes now, so that status() below can tell of a failure; left to the destructor, the write
    // would come after the check.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote() << "tcpcom: preferences not saved to" << file_;
}
