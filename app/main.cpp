#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "cli/commands.h"
#include "service/descriptor_limit.h"
#include "app/form1.h"
#include "service/headless.h"
#include "service/log_format.h"
#include "app/memory_tuning.h"
#include "app/preferences.h"
#include "app/qt_translations.h"
#include "service/quit_on_termination.h"
#include "service/signal_handling.h"
#include "session/traffic_log.h"
#include "session/traffic_log_end.h"
#include "parking/broadcast_log.h"
#include "parking/database.h"
#include "parking/connection_string.h"
#include "parking/settings_file.h"
#include "parking/settings_search.h"
#include "parking/space_broadcast.h"

namespace {

constexpr quint16 kDefaultPort = 7799;
constexpr int kDefaultTotal = 1500; // the total field's design value

void Print(FILE* stream, const QString& text)
{
    std::fputs(qPrintable(text.endsWith(u'\n') ? text : text + u'\n'), stream);
}

// Whether the window has a display to open on: a desktop session names one,
// and a platform chosen by hand (offscreen, for instance) needs none. Without
// either, Qt would end the program with an abort.
bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The window as the operator knows it, with what the command line presets.
int RunWindow(int argc, char** argv, const CommandLine& line, const QString& settingsFile, TrafficLog* traffic)
{
    if (!HasDisplay()) {
        Print(stderr, QStringLiteral("tcpcom: no display: start it in a desktop session, or use --headless for the "
                                     "broadcast"));
        return 1;
    }
    TuneMemoryForGrowingTexts();
    QApplication app(argc, argv);
    LoadQtChinese(app); // in English when Qt's translations are missing
    // A first start says where the workbench is.
    const bool firstStart = !QFileInfo::exists(Preferences::DefaultFile());
    Preferences preferences; // read once; the window writes what the operator chooses
    TForm1 form;
    form.SetPreferences(&preferences);
    if (firstStart)
        form.OfferWorkbench();
    form.SettingsFile = settingsFile;
    if (traffic)
        form.SetTrafficLog(traffic);
    if (line.port)
        form.Edit2->setText(QString::number(*line.port));
    if (line.total)
        form.DBNumberEditEh1->SetValue(*line.total);
    if (line.receiveLimit)
        form.SetReceiveLimit(qsizetype(*line.receiveLimit) * 1024 * 1024);
    form.Broadcast->GreetNewDisplays = line.greet || preferences.GreetDisplays();
    form.FormCreate(&form);

    // Shown centred on the screen; closing it ends the program.
    const QRect screen = form.screen()->availableGeometry();
    form.move(screen.center() - QPoint(form.width() / 2, form.height() / 2));
    // --workbench is for this run: it wins over the remembered layout and
    // leaves it as it is.
    if (line.workbench || preferences.Layout() == WindowLayout::Workbench)
        form.ShowLayout(WindowLayout::Workbench);
    form.show();
    if (line.start) {
        // TCP Server mode and "启动", as soon as the window is shown, whether
        // or not the database answered at start-up: the count tries each cycle.
        QTimer::singleShot(0, &form, [&form] {
            form.ComboBox2->setCurrentIndex(1);
            form.ComboBox2Change(form.ComboBox2);
            form.Button4->click();
        });
    }
    // SIGTERM and SIGINT end the program as closing the window does: the close
    // handler stops the endpoints, then main finishes the traffic log.
    QuitOnTermination([&form] { form.close(); });
    return app.exec();
}

// The broadcast alone, counting with the connection string given, else with
// the settings file's, else with the built-in one.
int RunWithoutWindow(int argc, char** argv, const CommandLine& line, quint16 port, const QString& settingsFile,
                     std::optional<QString> connectionString, TrafficLog* traffic)
{
    QCoreApplication app(argc, argv);
    if (!connectionString)
        connectionString = ReadSettingsLine(settingsFile)
                               .value_or(QString::fromLatin1(TADOConnection::kBuiltInConnectionString));
    const bool greet = line.greet || Preferences::ReadGreet();
    return RunHeadless(port, line.total.value_or(kDefaultTotal), *connectionString, traffic, greet, line.metrics);
}

} // namespace

// An exception that gets this far is a fault: std::terminate ends the program
// where it was thrown, which the core dump then shows.
// NOLINTNEXTLINE(bugprone-exception-escape): ending through std::terminate is what is wanted.
int main(int argc, char** argv)
{
    IgnoreBrokenPipeAndHangUp();
    RaiseDescriptorLimit(); // a car park may have more than a thousand displays
    QCoreApplication::setApplicationName(QStringLiteral("TCP-COM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TCPCOM_VERSION));
    SetLogFormat();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The commands that need no window: tcpcom send|listen|bridge|help ...
    if (arguments.size() > 1 && IsCommand(arguments[1])) {
        QCoreApplication app(argc, argv);
        // The commands say what matters themselves; the sessions' notes on
        // each connection stay out of the way, their warnings do not.
        QLoggingCategory::setFilterRules(QStringLiteral("tcpcom.*.info=false"));
        QuitOnTermination(); // SIGINT and SIGTERM end listen and bridge with status 0
        return RunCommand(arguments.mid(1));
    }
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        Print(exit->status == 0 ? stdout : stderr, exit->text);
        return exit->status;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);

    // A settings file named on the command line must give a connection
    // string; without RegInfo.INI in any of its places the built-in one is
    // used, as always.
    const std::optional<QString> found = line.settingsFile ? line.settingsFile : FindSettingsFile();
    const QString settingsFile = found.value_or(QStringLiteral("RegInfo.INI"));
    std::optional<QString> connectionString;
    if (line.settingsFile) {
        const NamedSettings settings = ReadNamedSettings(*line.settingsFile);
        if (!settings.line) {
            Print(stderr, QStringLiteral("tcpcom: settings file %1: %2").arg(settingsFile, settings.problem));
            return 1;
        }
        connectionString = settings.line;
    }
    std::unique_ptr<TrafficLog> traffic;
    if (line.trafficLog) {
        try {
            traffic = std::make_unique<TrafficLog>(*line.trafficLog, line.trafficLogSize
                                                                         ? std::uint64_t(*line.trafficLogSize) << 20
                                                                         : TrafficLog::kDefaultSizeLimit);
        } catch (const std::exception& error) {
            Print(stderr, QStringLiteral("tcpcom: traffic log %1: %2").arg(*line.trafficLog, QString::fromLocal8Bit(error.what())));
            return 1;
        }
    }
    const quint16 port = line.port.value_or(kDefaultPort);
    const QString settings =
        found ? QStringLiteral("settings %1").arg(*found)
              : QStringLiteral("no settings file (looked for %1), the built-in connection string: %2")
                    .arg(SettingsFilePlaces().join(QStringLiteral(", ")),
                         ConnectionTarget(QString::fromLatin1(TADOConnection::kBuiltInConnectionString)));
    qCInfo(lcBroadcast).noquote() << "TCP-COM" << TCPCOM_VERSION << "starting:" << settings << "- port" << port
                                  << (line.headless ? "without a window" : "with the window");

    const int status = line.headless
                           ? RunWithoutWindow(argc, argv, line, port, settingsFile, connectionString, traffic.get())
                           : RunWindow(argc, argv, line, settingsFile, traffic.get());
    FinishTrafficLog(traffic.get(), status);
    return status;
}
