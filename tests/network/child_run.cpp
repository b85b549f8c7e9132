#include "tests/network/child_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Names the test a child run is for.
constexpr char kChildTestVariable[] = "TCPCOM_CHILD_TEST";
constexpr int kTimeLimitMs = 180000;

QString RunningTestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()) : QString();
}

} // namespace

bool InChildRun() { return qEnvironmentVariable(kChildTestVariable) == RunningTestName(); }

bool RunInChild(const QString& name, const QStringList& launcher)
{
    QStringList command = launcher;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_also_run_disabled_tests")
            << QStringLiteral("--gtest_filter=") + name;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildTestVariable, name);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.takeFirst(), command);
    if (!child.waitForFinished(kTimeLimitMs)) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains("[  PASSED  ] 1 test.");
    // Whatever the child reported, sanitizer findings too, shows with this
    // test; a skip in the child is a failure here, and must not read as a
    // skip of this test to CTest.
    const QByteArray shown = QByteArray(output).replace("[  SKIPPED ]", "[ (skipped) ]");
    std::fwrite(shown.constData(), 1, shown.size(), stdout);
    std::fflush(stdout);
    return passed;
}
