#include "tests/parking/late_database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A folder that comes into being with the database file in it. The SQLite
// driver takes a password setting; a file without encryption ignores it.
class LateSqlite : public LateDatabase {
public:
    LateSqlite() : password_(QString::number(QRandomGenerator::global()->generate64(), 36)) {}

    QString ConnectionString() const override
    {
        return QStringLiteral("Driver=SQLite3;Database=%1;PWD=%2").arg(FilePath(), password_);
    }
    QString Password() const override { return password_; }
    void ComeUp(int inside) override
    {
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("later"))));
        const QString error = ExecOn(ConnectionString(), CarParkTables(inside, 0));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

private:
    QString FilePath() const { return dir_.filePath(QStringLiteral("later/carpark.db")); }

    QTemporaryDir dir_;
    QString password_;
};

// The server's test role with its password written into the string instead
// of the password file the server's string names.
class LatePostgres : public LateDatabase {
public:
    LatePostgres()
    {
        static const QRegularExpression passfile(QStringLiteral("pqopt=\\{passfile=([^}]*)\\}"));
        const QString schemaString = schema_.ConnectionString();
        const QRegularExpressionMatch match = passfile.match(schemaString);
        QFile file(match.captured(1));
        if (match.hasMatch() && file.open(QIODevice::ReadOnly)) // host:port:database:user:password
            password_ = QString::fromUtf8(file.readLine()).trimmed().section(u':', 4);
        connectionString_ = QString(schemaString).replace(match.capturedStart(), match.capturedLength(),
                                                          QStringLiteral("Pwd=") + password_);
    }

    QString ConnectionString() const override { return connectionString_; }
    QString Password() const override { return password_; }
    void ComeUp(int inside) override { schema_.Exec(CarParkTables(inside, 0)); }

private:
    PostgresSchema schema_;
    QString password_;
    QString connectionString_;
};

} // namespace

std::unique_ptr<LateDatabase> MakeLateDatabase(DatabaseKind kind)
{
    if (kind == DatabaseKind::Sqlite)
        return std::make_unique<LateSqlite>();
    if (PostgresSchema::ServerConnectionString().isEmpty())
        return nullptr;
    return std::make_unique<LatePostgres>();
}
