#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "parking/settings_file.h"

namespace {

struct LineCase {
    const char* name;
    QByteArray content;
    QString line;
};

// Test listings name a case rather than dump its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ParkingSettingsFile : public testing::TestWithParam<LineCase> {};

QString Write(const QTemporaryDir& dir, const QByteArray& content)
{
    QString path = dir.filePath(QStringLiteral("RegInfo.INI"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Descriptors open in this process; a file left open shows up here.
int OpenFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

TEST_P(ParkingSettingsFile, FirstLineIsTheConnectionString)
{
    QTemporaryDir dir;
    const QString path = Write(dir, GetParam().content);
    const int before = OpenFiles();
    const std::optional<QString> line = ReadSettingsLine(path);
    EXPECT_EQ(OpenFiles(), before);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, GetParam().line);
}

const QString kOdbc = QStringLiteral("Driver=SQLite3;Database=carpark.db");

INSTANTIATE_TEST_SUITE_P(
    Lines, ParkingSettingsFile,
    testing::Values(
        LineCase{"Empty", "", ""}, LineCase{"EmptyFirstLine", "\r\nDriver=SQLite3\r\n", ""},
        LineCase{"Lf", "Driver=SQLite3;Database=carpark.db\nsecond line\n", kOdbc},
        LineCase{"CrLf", "Driver=SQLite3;Database=carpark.db\r\nsecond line\r\n", kOdbc},
        LineCase{"NoLineEnd", "Driver=SQLite3;Database=carpark.db", kOdbc},
        LineCase{"LoneCrDropped", "Driver=SQLite3;\rDatabase=carpark.db\r\r\n", kOdbc},
        LineCase{"CrOnlyIsNoLineEnd", "Driver=SQLite3\rDatabase=x", "Driver=SQLite3Database=x"},
        LineCase{"BlanksKept", " \tDriver=SQLite3;Database=carpark.db \t\r\n", " \t" + kOdbc + " \t"},
        LineCase{"CtrlZEndsText", "Driver=SQLite3;Database=carpark.db\x1a;Uid=x\n", kOdbc},
        LineCase{"CtrlZFirst", "\x1a" "Driver=SQLite3\n", ""},
        // As a Windows editor saves the file: the mark is no part of the line.
        LineCase{"BomDropped", "\xEF\xBB\xBF" "Driver=SQLite3;Database=carpark.db\r\n", kOdbc},
        LineCase{"OnlyTheLeadingBomDropped", "\xEF\xBB\xBF\xEF\xBB\xBF" "Driver=SQLite3\n", QChar(0xFEFF) + QStringLiteral("Driver=SQLite3")},
        LineCase{"Utf8", "Driver=SQLite3;Database=\xE5\x81\x9C\xE8\xBD\xA6.db\n", QStringLiteral("Driver=SQLite3;Database=停车.db")},
        LineCase{"Utf8CutShortAtLineEnd", "Driver=SQLite3;Database=\xE5\x81\r\n", QString::fromUtf8("Driver=SQLite3;Database=\xE5\x81")}),
    [](const auto& test) { return std::string(test.param.name); });

// A first line of up to 64 KiB is read whole, a longer one is refused; a file
// is never read much further than that, however long it is.
TEST(ParkingSettingsFileLimits, AFirstLineOfMoreThan64KiBIsRefused)
{
    const struct {
        qsizetype length;
        QByteArray after;
        bool taken;
    } cases[] = {
        {kLongestSettingsLine, "\r\nnext\n", true},
        {kLongestSettingsLine, "", true},
        {kLongestSettingsLine + 1, "\nnext\n", false},
        {100 << 20, "", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QByteArray first(c.length, 'x');
        first[0] = 'D';
        first[c.length - 1] = 'Z';
        const QString path = Write(dir, first + c.after);
        const std::optional<QString> line = ReadSettingsLine(path);
        const NamedSettings named = ReadNamedSettings(path);
        if (c.taken) {
            EXPECT_EQ(line, QString::fromLatin1(first)) << c.length;
            EXPECT_EQ(named.line, line);
        } else {
            EXPECT_FALSE(line.has_value()) << c.length;
            EXPECT_FALSE(named.line.has_value());
            EXPECT_EQ(named.problem, "first line longer than 64 KiB");
        }
    }
}

// A FIFO is not waited on for a writer, and a device is not read without end:
// neither is a settings file.
TEST(ParkingSettingsFileLimits, OnlyARegularFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("RegInfo.INI"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        EXPECT_FALSE(ReadSettingsLine(path).has_value()) << path.toStdString();
        const NamedSettings named = ReadNamedSettings(path);
        EXPECT_FALSE(named.line.has_value());
        EXPECT_EQ(named.problem, "is not a regular file");
    }
}

// The last character of the line cut short is no text, not a character less.
TEST(ParkingSettingsFileNamed, ACharacterCutShortIsNoText)
{
    QTemporaryDir dir;
    const NamedSettings named = ReadNamedSettings(Write(dir, "Driver=SQLite3;Database=\xE5\x81\nnext\n"));
    EXPECT_FALSE(named.line.has_value());
    EXPECT_EQ(named.problem, "its first line is not text");
}

TEST(ParkingSettingsFileLimits, NoFileOrNoReadableFileGivesNothing)
{
    QTemporaryDir dir;
    const int before = OpenFiles();
    EXPECT_FALSE(ReadSettingsLine(dir.filePath(QStringLiteral("RegInfo.INI"))).has_value());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("RegInfo.INI")));
    EXPECT_FALSE(ReadSettingsLine(dir.filePath(QStringLiteral("RegInfo.INI"))).has_value());
    EXPECT_EQ(OpenFiles(), before);
}

} // namespace
