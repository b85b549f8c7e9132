// The broadcast's and the bridge's systemd units, checked by systemd's own
// verifier and their exposure score. Neither needs a running systemd, so they
// work in a container too.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// systemd-analyze verify on a copy of the unit that names the program just
// built: the verifier checks that ExecStart's program exists. A template is
// verified as an instance of it.
void Verify(const QString& unitPath, const QString& name)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";

    QFile unit(unitPath);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly)) << qPrintable(unitPath);
    QByteArray text = unit.readAll();
    const QByteArray installed = "\nExecStart=/usr/bin/tcpcom ";
    ASSERT_EQ(text.count(installed), 1);
    text.replace(installed, "\nExecStart=\"" TCPCOM_PROGRAM "\" ");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(name);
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
// threshold counts tenths.
void CheckExposure(const QString& unitPath, int tenths, const QByteArray& instance)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    QProcess security;
    security.setProcessChannelMode(QProcess::MergedChannels);
    security.start(analyze, {"security", "--offline=true", QStringLiteral("--threshold=%1").arg(tenths), unitPath});
    ASSERT_TRUE(security.waitForFinished(60000));
    const QByteArray report = security.readAll();
    EXPECT_EQ(security.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains("Overall exposure level for " + instance)) << report.toStdString();
}

TEST(ServiceSystemdUnit, BroadcastUnitPassesSystemdAnalyzeVerify)
{
    Verify(TCPCOM_BROADCAST_UNIT, "tcpcom-broadcast.service");
}

// The broadcast reaches no device and no other user: 1.3 or below.
TEST(ServiceSystemdUnit, BroadcastUnitIsExposedAt1Point3OrLess)
{
    CheckExposure(TCPCOM_BROADCAST_UNIT, 13, "tcpcom-broadcast.service");
}

TEST(ServiceSystemdUnit, BridgeUnitPassesSystemdAnalyzeVerify) { Verify(TCPCOM_BRIDGE_UNIT, "tcpcom-bridge@.service"); }

// The bridge opens serial devices with the dialout group: 1.5 or below.
TEST(ServiceSystemdUnit, BridgeUnitIsExposedAt1Point5OrLess)
{
    CheckExposure(TCPCOM_BRIDGE_UNIT, 15, "tcpcom-bridge@i.service");
}

} // namespace
