#pragma once
// For tests that need a network of their own: the system tools that make it
// (unshare, ip, nft) and a way to run them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// Runs a tool to its end; what it said when it failed, empty when it did not.
// `output`, when given, gets what it wrote.
std::string RunTool(const QString& name, const QStringList& arguments, QByteArray* output = nullptr);

// The command that puts a child into a network namespace of its own, or
// empty when this system allows none.
QStringList NamespaceLauncher();

// Why a test cannot run in a network namespace of its own with `tools` (ip,
// nft ...) at hand there; empty when it can.
std::string NamespaceMissing(const QStringList& tools);
