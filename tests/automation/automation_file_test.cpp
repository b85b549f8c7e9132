// automation.json as people write and share it: the issue's example reads
// into the lists and back, unknown keys survive, and a damaged file is kept
// aside, never lost.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "automation/automation_file.h"

namespace {

// A raw literal, so its backslashes reach the JSON parser untouched: `\\d` becomes `\d` in the
// regex, and `\r\n` in the second reply becomes a real CR LF. The `colour` key is there to be
// unknown to the reader.
const QByteArray kExample = R"({"rules": [
  {"name": "register read", "channel": "serial", "on": true,
   "match": {"hex": "01 03 00 00 00 02 ?? ??"},
   "reply": {"hex": "01 03 04 00 2A 00 2B {crc16-modbus}"}, "delay_ms": 0},
  {"name": "display stand-in", "channel": "tcp-client", "on": true,
   "match": {"regex": "^/P0220(\\d+)>$"}, "frame": {"delimiter": ">"},
   "reply": {"text": "OK $1\r\n"}, "colour": "green"}
 ],
 "commands": [{"name": "version", "side": "serial", "text": "AT+VER?", "line_ending": "crlf"}],
 "sequences": [{"name": "boot", "side": "serial", "steps": [
   {"command": "version"}, {"wait_ms": 200}, {"until": {"contains": "OK"}, "timeout_ms": 1000}]}],
 "version": 1})";

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper, and the
// calling test goes on. The file is flushed and closed when `file` goes out of scope, before the
// caller loads it.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file reads as empty, which no damaged case below expects, so a file that was not kept
// still fails the comparison.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AutomationFile, TheSharedFormReadsAndWritesBackWithKeysItDoesNotKnow)
{
    QString error;
    const AutomationLists lists = AutomationFromJson(kExample, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(lists.rules.size(), 2u);
    EXPECT_EQ(lists.rules[0].channel, QStringLiteral("serial"));
    EXPECT_EQ(lists.rules[0].match.value("hex").toString(), QStringLiteral("01 03 00 00 00 02 ?? ??"));
    EXPECT_TRUE(lists.rules[0].replyHex);
    EXPECT_EQ(lists.rules[1].frame.delimiter, QByteArray(">"));
    EXPECT_EQ(lists.rules[1].reply, QStringLiteral("OK $1\r\n"));
    EXPECT_FALSE(lists.rules[1].replyHex);
    ASSERT_EQ(lists.commands.size(), 1u);
    EXPECT_EQ(lists.commands[0].lineEnding, LineEnding::CrLf);
    EXPECT_EQ(lists.commands[0].text, QStringLiteral("AT+VER?"));
    ASSERT_EQ(lists.sequences.size(), 1u);
    ASSERT_EQ(lists.sequences[0].steps.size(), 3u);
    EXPECT_EQ(lists.sequences[0].steps[0].command, QStringLiteral("version"));
    EXPECT_EQ(lists.sequences[0].steps[1].waitMs, 200);
    EXPECT_EQ(lists.sequences[0].steps[2].timeoutMs, 1000);

    const QByteArray written = AutomationToJson(lists);
    // Equal lists prove that nothing the reader understands was lost; the raw JSON is looked at
    // next, because a key dropped by the reader would be missing from both sides here.
    EXPECT_EQ(AutomationFromJson(written, &error), lists);
    const QJsonObject root = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(root.value("version").toInt(), 1);
    EXPECT_EQ(root.value("rules")[1].toObject().value("colour").toString(), QStringLiteral("green"));
}

TEST(AutomationFile, ADamagedFileIsKeptAsideAndTheListsStartEmpty)
{
    QTemporaryDir dir;
    // QTemporaryDir makes only its own root, so the `tcpcom` directory does not exist yet and the
    // first load meets neither file nor directory.
    const QString path = dir.filePath(QStringLiteral("tcpcom/automation.json"));
    EXPECT_EQ(LoadAutomation(path).lists, AutomationLists{}) << "no file: empty lists";
    EXPECT_TRUE(LoadAutomation(path).notice.isEmpty());

    // The order matters: each kept file stays in place, so the next damaged one takes the next
    // free name, from `.bad` to `.bad.4`. The first 100 bytes of the example end inside the first
    // rule's hex string, so that JSON never closes.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* kept;
    } cases[] = {
        {"cut short", kExample.first(100), "automation.json.bad"},
        {"not an object", "[1, 2]", "automation.json.bad.2"},
        {"rules not a list", R"({"rules": {"name": "x"}})", "automation.json.bad.3"},
        {"a rule not an object", R"({"rules": [1]})", "automation.json.bad.4"},
    };
    // Saving empty lists creates the directory, which `Write` needs because QFile does not make
    // parent directories.
    ASSERT_TRUE(SaveAutomation(path, {}).Ok());
    for (const auto& c : cases) {
        Write(path, c.bytes);
        const LoadedAutomation loaded = LoadAutomation(path);
        EXPECT_EQ(loaded.lists, AutomationLists{}) << c.what;
        EXPECT_TRUE(loaded.notice.contains(QString::fromLatin1(c.kept))) << loaded.notice.toStdString();
        EXPECT_EQ(Read(dir.filePath(QStringLiteral("tcpcom/%1").arg(QLatin1String(c.kept)))), c.bytes) << c.what;
        // The damaged file is moved, not copied, so the next turn starts without one at `path`.
        EXPECT_FALSE(QFile::exists(path)) << c.what;
    }

    QString error;
    const AutomationLists lists = AutomationFromJson(kExample, &error);
    // A save still works after the damaged file was moved away, and the load that follows gives no
    // notice although the kept files lie beside it.
    ASSERT_TRUE(SaveAutomation(path, lists).Ok());
    const LoadedAutomation loaded = LoadAutomation(path);
    EXPECT_EQ(loaded.lists, lists);
    EXPECT_TRUE(loaded.notice.isEmpty());
}
