#pragma once
// What every command does with its arguments: parse them against its
// options, answer --help with its usage, and say what is wrong on standard
// error as "tcpcom COMMAND: ...".
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "cli/target.h"
#include "cli/text_encoding.h"

class TargetEndpoint;

// --encoding NAME, for the commands that read or write text.
QCommandLineOption EncodingOption();

struct CommandUsage {
    QString name;    // "send"
    QString synopsis; // "TARGET [DATA] [options]"
    QString summary;  // what the command does, a sentence or two
    int fewest = 0;   // positional arguments
    int most = 0;
};

class CommandParser {
public:
    CommandParser(CommandUsage usage, const QList<QCommandLineOption>& options, QIODevice& output,
                  QIODevice& errors);

    // The status to end with now (0 after --help, 2 for arguments that do not
    // parse, said on standard error), or none when the command goes on.
    std::optional<int> Parse(const QStringList& arguments);
    // The command's help: its synopsis, summary and options.
    QString Help() const;
    void Say(const QString& text) const;

    bool IsSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    QString Value(const QCommandLineOption& option) const { return parser_.value(option); }
    QStringList Positional() const { return parser_.positionalArguments(); }
    // The option's value as a number not below `least`; none, said, otherwise.
    std::optional<double> Number(const QCommandLineOption& option, double least) const;
    // The target the positional argument names; none, said with the forms
    // expected, otherwise.
    std::optional<Target> TargetAt(int index) const;
    // Opens the target, saying why when it cannot, and which port the system
    // chose when the target names port 0.
    bool Open(TargetEndpoint& endpoint, const Target& target, int timeoutMs) const;
    // The encoding EncodingOption() names; none, said, otherwise.
    std::optional<TextEncoding> Encoding(const QCommandLineOption& option) const;

private:
    CommandUsage usage_;
    QList<QCommandLineOption> options_;
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QIODevice& output_;
    QIODevice& errors_;
};
