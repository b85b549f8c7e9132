/*
 * Picks the command out of the first argument and runs it on unbuffered standard streams, handing
 * back its exit status. RunCommand sends every word it does not test for to RunBridge, so a caller
 * should ask IsCommand first.
 */
#include "cli/commands.h"

#include <QFile>

#include <unistd.h>

#include "cli/bridge_command.h"
#include "cli/listen_command.h"
#include "cli/send_command.h"

namespace {

const char kOverview[] = "Usage: tcpcom COMMAND ARGUMENTS, or tcpcom [options] for the window\n"
                         "\n"
                         "Commands:\n"
                         "  send TARGET [DATA]  send, and print what comes back when asked to\n"
                         "  listen TARGET       print what arrives, a line for each frame\n"
                         "  bridge A B          pass bytes both ways between two targets\n"
                         "  help COMMAND        a command's options\n"
                         "\n"
                         "Targets: tcp:HOST:PORT, tcp-server:[ADDRESS:]PORT, udp:[ADDRESS:]PORT[,to=HOST:PORT],\n"
                         "serial:DEVICE[,RATE][,8N1][,flow=none|rtscts|xonxoff]; an IPv6 address in brackets.\n"
                         "Status: 0 done, 1 failed, 2 usage, 3 the awaited reply did not come.\n";

} // namespace

bool IsCommand(const QString& word)
{
    return word == u"send" || word == u"listen" || word == u"bridge" || word == u"help";
}

int RunCommand(const QStringList& arguments)
{
    // By descriptor, not by stdio's streams: a line that listen prints goes
    // out at once, also into a pipe, where stdio would hold it back.
    QFile input, output, errors;
    // Nothing is said when a stream cannot be opened, since the error stream may be the one that
    // failed.
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly) ||
        !output.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !errors.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    // value(0) gives an empty string for an empty list instead of failing as an index would.
    QString command = arguments.value(0);
    QStringList rest = arguments.mid(1);
    // tcpcom help COMMAND is tcpcom COMMAND --help.
    if (command == u"help") {
        if (rest.isEmpty()) {
            output.write(kOverview);
            return 0;
        }
        // "help" passes IsCommand but has no options to show, so it is refused here by name.
        if (rest.size() != 1 || !IsCommand(rest[0]) || rest[0] == u"help") {
            errors.write("tcpcom help: usage: tcpcom help send|listen|bridge\n");
            return 2;
        }
        command = rest[0];
        // The rewritten arguments fall through to the dispatch below, so the help text comes from
        // the command itself and cannot differ from its own --help.
        rest = {QStringLiteral("--help")};
    }
    if (command == u"send")
        return RunSend(rest, input, output, errors);
    if (command == u"listen")
        return RunListen(rest, output, errors);
    return RunBridge(rest, output, errors);
}
