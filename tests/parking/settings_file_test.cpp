#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    const QString path = dir.filePath(QStringLiteral("RegInfo.INI"));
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
        LineCase{"BomKept", "\xEF\xBB\xBF" "Driver=SQLite3;Database=carpark.db\n", QChar(0xFEFF) + kOdbc},
        LineCase{"Utf8", "Driver=SQLite3;Database=\xE5\x81\x9C\xE8\xBD\xA6.db\n", QStringLiteral("Driver=SQLite3;Database=停车.db")},
        LineCase{"Utf8CutShortAtLineEnd", "Driver=SQLite3;Database=\xE5\x81\r\n", QString::fromUtf8("Driver=SQLite3;Database=\xE5\x81")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParkingSettingsFileLimits, AMegabyteLineIsReadWhole)
{
    QTemporaryDir dir;
    QByteArray first(1 << 20, 'x');
    first[0] = 'D';
    first[(1 << 20) - 1] = 'Z';
    const QString path = Write(dir, first + "\r\nnext\n");
    const std::optional<QString> line = ReadSettingsLine(path);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->size(), 1 << 20);
    EXPECT_EQ(*line, QString::fromLatin1(first));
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
