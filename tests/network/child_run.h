#pragma once
// Runs one test of this test program again, alone, in a child process: for
// tests that need a process of their own, such as one inside its own network
// namespace or one with few descriptors left. The test run in the child is
// disabled (its suite's name starts with DISABLED_), so that neither CTest nor
// a plain run of the program lists it; the child run enables it.
#include <QString>
#include <QStringList>

// True while the running test is the one a child run was made for.
bool InChildRun();

// Runs the test `name` ("Suite.Test") in a child of this program started
// through `launcher` (a command and its arguments, put before the program;
// none when empty), waits for the child to end and passes on its output.
// True when the child ended well and its test ran and passed (a skip does not
// count).
bool RunInChild(const QString& name, const QStringList& launcher = {});
