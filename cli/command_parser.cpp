/*
 * Wraps QCommandLineParser with the checks and messages the commands share. Parse has to run
 * first, since the other readers take their values from what it parsed. Each reader returns
 * nothing after it has written its complaint through Say, so a caller only needs to turn an empty
 * result into its exit status.
 */
#include "cli/command_parser.h"

#include "cli/target_endpoint.h"

CommandParser::CommandParser(CommandUsage usage, const QList<QCommandLineOption>& options, QIODevice& output,
                             QIODevice& errors)
    : usage_(std::move(usage)),
      options_(options),
      help_({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")),
      output_(output),
      errors_(errors)
{
    // The help option is kept out of options_, so Help() adds it again when it lists them.
    parser_.addOptions(options_);
    parser_.addOption(help_);
}

std::optional<int> CommandParser::Parse(const QStringList& arguments)
{
    // QCommandLineParser takes the first entry for the program's name and skips it, so the
    // command's name fills that place.
    if (!parser_.parse(QStringList{usage_.name} + arguments)) {
        Say(parser_.errorText());
        return 2;
    }
    // Help is answered before the positional arguments are counted, so "send --help" works without
    // a target.
    if (parser_.isSet(help_)) {
        output_.write(Help().toUtf8());
        return 0;
    }
    const qsizetype count = parser_.positionalArguments().size();
    if (count < usage_.fewest || count > usage_.most) {
        Say(QStringLiteral("usage: tcpcom %1 %2 (tcpcom %1 --help tells more)").arg(usage_.name, usage_.synopsis));
        return 2;
    }
    return std::nullopt;
}

QString CommandParser::Help() const
{
    QString text = QStringLiteral("Usage: tcpcom %1 %2\n\n%3\n\nOptions:\n").arg(usage_.name, usage_.synopsis,
                                                                               usage_.summary);
    // An option's names are joined into one column, one-letter names with a single dash: "-h,
    // --help". The column is padded to 24 characters to line up the descriptions.
    for (const QCommandLineOption& option : options_ + QList{help_}) {
        QString names;
        for (const QString& name : option.names())
            names += (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                     (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        if (!option.valueName().isEmpty())
            names += u' ' + option.valueName().toUpper();
        text += QStringLiteral("  %1  %2\n").arg(names, -24).arg(option.description());
    }
    return text;
}

void CommandParser::Say(const QString& text) const
{
    errors_.write(QStringLiteral("tcpcom %1: %2\n").arg(usage_.name, text).toUtf8());
}

std::optional<double> CommandParser::Number(const QCommandLineOption& option, double least) const
{
    bool ok = false;
    const double value = parser_.value(option).toDouble(&ok);
    if (ok && value >= least)
        return value;
    Say(QStringLiteral("--%1 wants a number of at least %2, not '%3'")
            .arg(option.names().constLast(), QString::number(least), parser_.value(option)));
    return std::nullopt;
}

std::optional<Target> CommandParser::TargetAt(int index) const
{
    QString error;
    std::optional<Target> target = ParseTarget(parser_.positionalArguments().at(index), &error);
    if (!target)
        Say(error);
    return target;
}

QCommandLineOption EncodingOption()
{
    return {QStringLiteral("encoding"), QStringLiteral("The text's encoding: gb2312 (the default) or utf-8."),
            QStringLiteral("name"), QStringLiteral("gb2312")};
}

std::optional<TextEncoding> CommandParser::Encoding(const QCommandLineOption& option) const
{
    std::optional<TextEncoding> encoding = TextEncodingNamed(parser_.value(option));
    if (!encoding)
        Say(QStringLiteral("'%1' is not an encoding (gb2312, utf-8)").arg(parser_.value(option)));
    return encoding;
}

bool CommandParser::Open(TargetEndpoint& endpoint, const Target& target, int timeoutMs) const
{
    if (const Result opened = endpoint.Open(timeoutMs); !opened.Ok()) {
        Say(opened.text);
        return false;
    }
    // Only a target that asked for port 0 gets this line, and it goes to the error stream, so that
    // standard output carries nothing but data.
    if (target.port == 0 && endpoint.LocalPort() != 0)
        Say(QStringLiteral("listening on port %1").arg(endpoint.LocalPort()));
    return true;
}
