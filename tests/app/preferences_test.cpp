// The preferences file: read once when made, written as each choice changes,
// in the INI form an operator can read and edit, and harmless when missing,
// odd or not writable.
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "app/preferences.h"
#include "tests/common/config_home.h"

namespace {

// Replaces the file's whole content, making the folder first. A failed ASSERT returns only from
// this function, so the calling test goes on.
void WriteFile(const QString& path, const QByteArray& text)
{
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(AppPreferences, LiveInTheUsersConfigFolderAndAreNotWrittenUntilAChoice)
{
    // Stands before any Preferences is made, because the default file is looked for in the folder
    // this object sets up.
    ConfigHome home;
    EXPECT_EQ(Preferences::DefaultFile(), QString::fromStdString(home.Ports().parent_path().string()) + "/tcpcom.conf");
    const Preferences preferences;
    EXPECT_EQ(preferences.Layout(), WindowLayout::Original);
    EXPECT_FALSE(preferences.WorkbenchPlace());
    // Making the object and asking for its values must not create the file.
    EXPECT_FALSE(QFile::exists(Preferences::DefaultFile()));
}

TEST(AppPreferences, ChoicesAreWrittenAtOnceUnderTheWindowGroupAndReadAtTheNextStart)
{
    ConfigHome home;
    Preferences first;
    first.SetLayout(WindowLayout::Workbench);
    first.SetWorkbenchPlace({QRect(10, 20, 800, 600), true});

    // Read while `first` is still alive, so the values must have been written by the setters and
    // not left to its destructor.
    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value("window/layout").toString(), QStringLiteral("workbench"));
    EXPECT_EQ(file.value("window/workbench_geometry").toRect(), QRect(10, 20, 800, 600));
    EXPECT_EQ(file.value("window/workbench_maximized").toBool(), true);

    const Preferences next;
    EXPECT_EQ(next.Layout(), WindowLayout::Workbench);
    EXPECT_EQ(next.WorkbenchPlace(), (WindowPlace{QRect(10, 20, 800, 600), true}));

    first.SetLayout(WindowLayout::Original);
    EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).value("window/layout").toString(),
              QStringLiteral("original"));
    EXPECT_EQ(Preferences().Layout(), WindowLayout::Original);
    // `next` was made before the layout went back to Original and keeps what it read then; changes
    // made through another object do not reach it.
    EXPECT_EQ(next.Layout(), WindowLayout::Workbench) << "read once, when made";
}

TEST(AppPreferences, AFileWrittenByHandIsReadAndWhatIsNotUnderstoodGivesTheDefault)
{
    ConfigHome home;
    // Blanks around a value and its case do not matter. A maximized flag without a rectangle gives
    // no place, and neither does a rectangle of size 0 by 0. A layout key counts only in the
    // window group: under [serial], or before any group, it is ignored.
    const struct {
        QByteArray text;
        WindowLayout layout;
        std::optional<WindowPlace> place;
    } cases[] = {
        {"[window]\nlayout=workbench\nworkbench_geometry=@Rect(0 0 700 560)\n", WindowLayout::Workbench,
         WindowPlace{QRect(0, 0, 700, 560), false}},
        {"[window]\nlayout = Workbench \n", WindowLayout::Workbench, {}},
        {"[window]\nlayout=original\nworkbench_maximized=true\n", WindowLayout::Original, {}},
        {"[window]\nlayout=sideways\nworkbench_geometry=@Rect(5 5 0 0)\n", WindowLayout::Original, {}},
        {"[serial]\nlayout=workbench\n", WindowLayout::Original, {}},
        {"layout=workbench\n[window\n", WindowLayout::Original, {}},
        {"", WindowLayout::Original, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The file is rewritten before the object is made, since a Preferences that already exists
        // would not see the new text.
        WriteFile(Preferences::DefaultFile(), c.text);
        const Preferences preferences;
        EXPECT_EQ(preferences.Layout(), c.layout);
        EXPECT_EQ(preferences.WorkbenchPlace(), c.place);
    }
}

TEST(AppPreferences, EachSidesOptionsAreWrittenUnderItsGroupAndReadBack)
{
    ConfigHome home;
    Preferences first;
    EXPECT_EQ(first.Options(Side::Serial), SideOptions{});
    EXPECT_EQ(first.Options(Side::Network), SideOptions{});
    // The two sides get different values, so that a mix-up of the groups would show.
    first.SetOptions(Side::Serial, {.timestamps = true, .lineEnding = LineEnding::CrLf, .repeatMs = 250});
    first.SetOptions(Side::Network, {.timestamps = false, .lineEnding = LineEnding::Lf, .repeatMs = 0});

    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value("serial/timestamps").toBool(), true);
    EXPECT_EQ(file.value("serial/line_ending").toString(), QStringLiteral("crlf"));
    EXPECT_EQ(file.value("serial/repeat_ms").toInt(), 250);
    EXPECT_EQ(file.value("network/line_ending").toString(), QStringLiteral("lf"));
    // The network side's timestamps were set to false, which is already the default, so no key is
    // made for them.
    EXPECT_FALSE(file.contains("network/timestamps")) << "only what changed is written";

    const Preferences next;
    EXPECT_EQ(next.Options(Side::Serial), (SideOptions{true, LineEnding::CrLf, 250}));
    EXPECT_EQ(next.Options(Side::Network), (SideOptions{false, LineEnding::Lf, 0}));
}

TEST(AppPreferences, SideOptionsWrittenByHandAreReadAndOddValuesGiveTheDefault)
{
    ConfigHome home;
    // A repeat time is taken from 10 to 86400000, both included; 9 and 86400001 give the default
    // 0. Names are read without regard to case or blanks around them. Keys under [serial] must
    // leave the network side at its defaults.
    const struct {
        QByteArray text;
        SideOptions network;
    } cases[] = {
        {"[network]\ntimestamps=true\nline_ending=CR\nrepeat_ms=10\n", {true, LineEnding::Cr, 10}},
        {"[network]\nline_ending= crlf \nrepeat_ms=86400000\n", {false, LineEnding::CrLf, 86400000}},
        {"[network]\nline_ending=tab\nrepeat_ms=9\n", {}},
        {"[network]\nrepeat_ms=86400001\n", {}},
        {"[network]\nrepeat_ms=often\n", {}},
        {"[serial]\ntimestamps=true\n", {}},
        {"[network]\necho=true\n", {.echo = true}},
        {"[serial]\necho=true\n", {}},
        {"[network]\nescapes=true\nchecksum= CRC16-Modbus \n", {.escapes = true, .checksum = Checksum::Crc16Modbus}},
        {"[network]\nchecksum=lrc\n", {.checksum = Checksum::Lrc}},
        {"[network]\nchecksum=none\n", {}},
        {"[network]\nchecksum=crc8\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WriteFile(Preferences::DefaultFile(), c.text);
        // The whole set is compared, so a bad value must not disturb the other options either.
        EXPECT_EQ(Preferences().Options(Side::Network), c.network);
    }
}

TEST(AppPreferences, EscapesAndTheChecksumAreWrittenUnderTheSidesGroup)
{
    ConfigHome home;
    Preferences preferences;
    preferences.SetOptions(Side::Serial, {.escapes = true, .checksum = Checksum::Crc32});
    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value("serial/escapes").toString(), QStringLiteral("true"));
    EXPECT_EQ(file.value("serial/checksum").toString(), QStringLiteral("crc32"));
    EXPECT_EQ(Preferences().Options(Side::Serial), (SideOptions{.escapes = true, .checksum = Checksum::Crc32}));

    // Going back to the defaults is a change, so the checksum is written as "none" over the old
    // "crc32". If it were skipped as a default, the next start would read crc32 again.
    preferences.SetOptions(Side::Serial, {});
    EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).value("serial/checksum").toString(),
              QStringLiteral("none"));
    EXPECT_EQ(Preferences().Options(Side::Serial), SideOptions{});
}

TEST(AppPreferences, ReconnectIsOffUnlessTheNetworkGroupSaysTrue)
{
    ConfigHome home;
    // Without a file the answer is false.
    EXPECT_FALSE(Preferences().Reconnect());
    // "1" counts as true as well, and the same key under another group has no effect.
    const struct {
        QByteArray text;
        bool on;
    } cases[] = {
        {"[network]\nreconnect=true\n", true},
        {"[network]\nreconnect=1\n", true},
        {"[network]\nreconnect=false\n", false},
        {"[window]\nreconnect=true\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WriteFile(Preferences::DefaultFile(), c.text);
        EXPECT_EQ(Preferences().Reconnect(), c.on);
    }

    Preferences preferences;
    preferences.SetReconnect(true);
    EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).value("network/reconnect").toString(),
              QStringLiteral("true"));
    EXPECT_TRUE(Preferences().Reconnect());
}

TEST(AppPreferences, AFileThatCannotBeWrittenLeavesTheChoiceForThisRun)
{
    ConfigHome home;
    // A plain file where the folder should be.
    WriteFile(QString::fromStdString(home.Ports().parent_path().string()) + ".blocked", "");
    // The folder must be gone before the rename, because a plain file cannot be moved over a
    // directory. The file was therefore made beside it under another name.
    std::filesystem::remove_all(home.Ports().parent_path());
    std::filesystem::rename(home.Ports().parent_path().string() + ".blocked", home.Ports().parent_path());

    Preferences preferences;
    preferences.SetLayout(WindowLayout::Workbench);
    // The object keeps the choice in memory although it could not be saved; a second object, made
    // from the disk, gets the default.
    EXPECT_EQ(preferences.Layout(), WindowLayout::Workbench);
    EXPECT_EQ(Preferences().Layout(), WindowLayout::Original);
}

// What is made of the preferences without waiting: a FIFO with no writer
// holds no start-up. When it does hold, a writer opened here lets it go, so
// that the test fails instead of hanging.
template <typename Made>
std::optional<Made> MadeWithoutWaiting(const std::function<Made()>& make, const QString& fifo)
{
    // std::launch::async forces a thread of its own. A deferred call would not start until it was
    // waited for, and wait_for would never report it ready.
    std::future<Made> made = std::async(std::launch::async, make);
    if (made.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return made.get();
    // Opening the write end lets a reader stuck in open() go on. O_NONBLOCK keeps this call from
    // waiting in its turn when nobody is reading: it then fails at once.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    made.wait();
    ::close(writer);
    // The result is dropped even when it came in the end: taking over five seconds counts as
    // waiting.
    return std::nullopt;
}

TEST(AppPreferences, WhatIsNotARegularFileOfAtMostOneMebibyteGivesTheDefaultsAndIsLeftAsItIs)
{
    ConfigHome home;
    const QString file = Preferences::DefaultFile();
    const std::string path = file.toStdString();
    // Both values differ from the defaults, so any part of the large file that was used after all
    // would show in the checks.
    const QByteArray workbench = "[window]\nlayout=workbench\n[broadcast]\ngreet=true\n";
    // The padding alone is as long as the bound, so the 49 bytes of text before it put the file
    // just over.
    const QByteArray large = workbench + QByteArray(Preferences::kLargestFile, '#');
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        {"a file over 1 MiB", [&] { WriteFile(file, large); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before left: mkfifo and the folder need the name to be free.
        std::filesystem::remove_all(path);
        c.make();
        // Taken before anything reads or saves, to compare with the type found afterwards.
        const auto status = std::filesystem::status(path);

        // Both readers of the file are tried, ReadGreet here and the constructor below, since each
        // opens it on its own.
        const std::optional<bool> greet = MadeWithoutWaiting<bool>([&] { return Preferences::ReadGreet(file); }, file);
        ASSERT_TRUE(greet) << "the headless start waits on it";
        EXPECT_FALSE(*greet);
        std::optional<Preferences> preferences =
            MadeWithoutWaiting<Preferences>([&] { return Preferences(file); }, file);
        ASSERT_TRUE(preferences) << "the window's start waits on it";
        EXPECT_EQ(preferences->Layout(), WindowLayout::Original);

        preferences->SetLayout(WindowLayout::Workbench);
        EXPECT_EQ(preferences->Layout(), WindowLayout::Workbench) << "the choice holds for this run";
        EXPECT_EQ(std::filesystem::status(path).type(), status.type()) << "nothing is written over it";
        // Only a regular file has a size to compare; for the FIFO and the folder the unchanged
        // type is the check.
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t(large.size()));
        }
    }
    // At the bound, it is read.
    std::filesystem::remove_all(path);
    // The padding is shortened by the length of the text, so the file is exactly kLargestFile
    // bytes, the largest size still read.
    WriteFile(file, workbench + QByteArray(Preferences::kLargestFile - workbench.size(), '#'));
    EXPECT_EQ(Preferences(file).Layout(), WindowLayout::Workbench);
    EXPECT_TRUE(Preferences::ReadGreet(file));
}

// How many times the preferences file is written anew while `change` runs.
int WritesOf(const QString& file, const std::function<void()>& change)
{
    // Non-blocking, so that the read loop below ends when the queue is empty instead of waiting
    // for another event.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The folder is watched and not the file, because a move puts a new file in place of the old
    // one and a watch on the old one would miss later writes.
    const QByteArray folder = QFile::encodeName(file.left(file.lastIndexOf(u'/')));
    // Written aside, then moved in. Both ends of a move are watched: alone,
    // like moves in a row would be merged into one event.
    inotify_add_watch(fd, folder.constData(), IN_MOVED_FROM | IN_MOVED_TO);
    // The watch must be in place before this runs. The kernel queues each move as it happens, so
    // once the change returns its events are ready to be read.
    change();
    int writes = 0;
    // The buffer is read through inotify_event pointers and so must have that type's alignment.
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(fd, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // Only the arriving end of a move counts, and only under the file's own name. Counting
            // the leaving end too would give two for each write.
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && QByteArray(event->name) == "tcpcom.conf")
                ++writes;
            // Events differ in length: a fixed header, then `len` bytes of name. Stepping by the
            // header alone would land inside the name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    ::close(fd);
    return writes;
}

TEST(AppPreferences, TheKeysOfOneChoiceAreWrittenTogether)
{
    ConfigHome home;
    Preferences preferences;
    preferences.SetLayout(WindowLayout::Workbench); // the file exists from here on
    // Four keys change but belong to one choice, so the file must be replaced once, not four
    // times; otherwise a reader could meet half of the choice.
    EXPECT_EQ(WritesOf(Preferences::DefaultFile(),
                       [&] {
                           SerialLine line;
                           line.dataBits = 7;
                           line.parity = QStringLiteral("even");
                           line.stopBits = QStringLiteral("2");
                           line.flow = QStringLiteral("rtscts");
                           preferences.SetLine(line);
                       }),
              1);
    // Two setters are two choices, hence two writes, though each sets several keys.
    EXPECT_EQ(WritesOf(Preferences::DefaultFile(),
                       [&] {
                           preferences.SetOptions(Side::Network, {true, LineEnding::CrLf, 500, true});
                           preferences.SetWorkbenchPlace({QRect(1, 2, 700, 500), true});
                       }),
              2);
    // Setting what is already set must not touch the file.
    EXPECT_EQ(WritesOf(Preferences::DefaultFile(), [&] { preferences.SetLine(preferences.Line()); }), 0);
    const Preferences next;
    EXPECT_EQ(next.Line().parity, QStringLiteral("even"));
    EXPECT_EQ(next.Options(Side::Network), (SideOptions{true, LineEnding::CrLf, 500, true}));
    EXPECT_EQ(next.WorkbenchPlace(), (WindowPlace{QRect(1, 2, 700, 500), true}));
}

// A send box's history is any text the box held: it comes back whole, and
// is written only when it changed.
TEST(AppPreferences, EachSendBoxsHistoryIsWrittenWhenItChangesAndReadBackWhole)
{
    ConfigHome home;
    // Texts that an INI file could easily spoil: separators, quotes, a "#", backslashes, line
    // breaks, Chinese text, blanks at both ends, a leading "@" that QSettings uses to mark its own
    // encoded values, and a text that looks like a group of the file.
    const QStringList texts = {QStringLiteral("AT+VER?"),
                               QStringLiteral("a, \"b\"; c=d #e"),
                               QStringLiteral("\\x41\\r\\n \\"),
                               QStringLiteral("车位 0567\n第二行\n"),
                               QStringLiteral("@Variant(0)"),
                               QStringLiteral(" spaced "),
                               QStringLiteral("[window]\nlayout=workbench")};
    Preferences preferences;
    EXPECT_TRUE(preferences.History(Side::Serial).isEmpty());
    preferences.SetHistory(Side::Serial, texts);
    preferences.SetHistory(Side::Network, {QStringLiteral("one")});
    const Preferences next;
    EXPECT_EQ(next.History(Side::Serial), texts);
    // A history of one text must come back as a list of one.
    EXPECT_EQ(next.History(Side::Network), QStringList({QStringLiteral("one")}));
    // The last serial text reads like a layout setting. It must stay inside the history, so the
    // layout is still the default.
    EXPECT_EQ(next.Layout(), WindowLayout::Original);

    // The same list again is no change, so nothing is written; one more text below costs one
    // write.
    EXPECT_EQ(WritesOf(Preferences::DefaultFile(), [&] { preferences.SetHistory(Side::Serial, texts); }), 0);
    EXPECT_EQ(WritesOf(Preferences::DefaultFile(),
                       [&] {
                           preferences.SetHistory(Side::Network, {QStringLiteral("one"), QStringLiteral("two")});
                       }),
              1);
}

} // namespace
