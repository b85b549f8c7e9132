// The broadcast's systemd unit, checked by systemd's own verifier and its
// exposure score. Neither needs a running systemd, so they work in a container
// too.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(ServiceSystemdUnit, BroadcastUnitPassesSystemdAnalyzeVerify)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";

    QFile unit(TCPCOM_BROADCAST_UNIT);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly)) << TCPCOM_BROADCAST_UNIT;
    QByteArray text = unit.readAll();
    // The verifier checks that ExecStart's program exists: a copy of the unit
    // names the program just built in place of the installed one.
    const QByteArray installed = "\nExecStart=/usr/bin/tcpcom ";
    ASSERT_EQ(text.count(installed), 1);
    text.replace(installed, "\nExecStart=\"" TCPCOM_PROGRAM "\" ");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("tcpcom-broadcast.service");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(text), text.size());
    out.close();

    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {"verify", copy});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QByteArray report = verify.readAll();
    EXPECT_EQ(verify.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(verify.exitCode(), 0) << report.toStdString();
    // Unknown keys and bad values are only warned about: the report must be empty.
    EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();
}

// systemd-analyze scores what a service may reach from 0 (nothing) to 10; the
// unit stays at 1.3 or below (its threshold counts tenths).
TEST(ServiceSystemdUnit, BroadcastUnitIsExposedAt1Point3OrLess)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    QProcess security;
    security.setProcessChannelMode(QProcess::MergedChannels);
    security.start(analyze, {"security", "--offline=true", "--threshold=13", TCPCOM_BROADCAST_UNIT});
    ASSERT_TRUE(security.waitForFinished(60000));
    const QByteArray report = security.readAll();
    EXPECT_EQ(security.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains("Overall exposure level for tcpcom-broadcast.service")) << report.toStdString();
}

} // namespace
