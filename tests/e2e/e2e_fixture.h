#pragma once
// The real program under its own virtual display, driven with xdotool as a
// person would: the fixture starts Xvfb on a free display, starts the program
// in an empty temporary directory, and finds its window by its title.
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class E2EFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with arguments_ and waits for its window; SetUp does
    // this once, a test may again after the program has ended.
    void StartProgram();

    // Runs xdotool on the test's display; returns what it printed, trimmed.
    QString Xdotool(const QStringList& args);
    // A left click at a point of the window's client area.
    void ClickAt(int x, int y);
    // Key presses (xdotool key names) to whatever has the keyboard focus.
    void Keys(const QStringList& keys);
    // Clicks into a text box at (x, y) and replaces its text by typing.
    void TypeInto(int x, int y, const QString& text);
    QSize WindowSize();
    // The window as it is on screen now.
    QImage Screenshot();
    // The text the X clipboard holds now, empty when it holds none.
    QString ClipboardText();
    // Closes the window as a window manager's close button does, once, and
    // waits until the program has ended; false if it still runs (TearDown
    // then kills it).
    bool CloseWindowAndWaitForExit();

    QProcess program_;
    QString window_;
    // The program's arguments; a test sets them in its constructor.
    QStringList arguments_;

private:
    void SendCloseRequest();

    QString display_;
    QProcess xvfb_;
    QTemporaryDir directory_;
};
