#pragma once
// The user's preferences, in $XDG_CONFIG_HOME/tcpcom/tcpcom.conf (INI form;
// ~/.config/tcpcom/tcpcom.conf when XDG_CONFIG_HOME is not set). They are read
// once, when this is made, and each one is written as soon as it changes; the
// file does not exist until then. Keys are grouped by area: window/, serial/,
// network/, broadcast/. A key that is missing or holds a value not understood
// gives its default, which is the window as it always was.
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

#include "codec/checksum.h"
#include "codec/line_ending.h"
#include "session/side.h"

enum class WindowLayout { Original, Workbench };


// How one side shows what it receives and sends what the operator types.
struct SideOptions {
    bool timestamps = false;                  // a stamp before each received batch
    LineEnding lineEnding = LineEnding::None; // appended to each send
    int repeatMs = 0;                         // 定时发送's interval; 0: none chosen yet
    bool echo = false;                        // 显示发送: sends shown in the receive box too
    bool escapes = false;                     // 转义: escapes (\r, \n, \t, \xNN, \\) in a text send
    std::optional<Checksum> checksum = {};    // appended to each send, before the line ending
    bool operator==(const SideOptions&) const = default;
};

// Where a window stood and how large its client area was when it was last
// not maximised, and whether it was maximised.
struct WindowPlace {
    QRect geometry;
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

// The serial port's line as the operator chose it; the defaults are 8N1
// without flow control, the port the window always had.
struct SerialLine {
    int dataBits = 8;                      // 5 to 8
    QString parity = QStringLiteral("none"); // none, odd, even, mark, space
    QString stopBits = QStringLiteral("1");  // 1, 1.5, 2
    QString flow = QStringLiteral("none");   // none, rtscts, xonxoff
    bool reopen = false;                   // open again by itself when the device comes back
    QString port;                          // the last port opened, by name; empty: COM1
    bool hexSend = false;                  // the send box's text is hexadecimal bytes
    bool operator==(const SerialLine&) const = default;
};

class Preferences {
public:
    // A file that is not a regular one (a FIFO, a device) or is larger than
    // this is not read, nor written: the defaults hold, and one warning says
    // why.
    static constexpr qint64 kLargestFile = qint64{1024} * 1024;

    explicit Preferences(QString file = DefaultFile());
    // $XDG_CONFIG_HOME/tcpcom/tcpcom.conf
    static QString DefaultFile();
    // broadcast/greet alone, for the broadcast without a window.
    static bool ReadGreet(const QString& file = DefaultFile());

    // window/layout: "original" (the default) or "workbench".
    WindowLayout Layout() const { return layout_; }
    void SetLayout(WindowLayout layout);

    // window/workbench_geometry (x, y, width and height of the client area)
    // and window/workbench_maximized: where the workbench was last left;
    // nothing until it is first written, or when the geometry is not valid.
    std::optional<WindowPlace> WorkbenchPlace() const { return workbenchPlace_; }
    void SetWorkbenchPlace(const WindowPlace& place);

    // serial/... and network/...: timestamps (bool), line_ending ("none",
    // "cr", "lf", "crlf"), repeat_ms (0, or 10 to 86,400,000), echo (bool),
    // escapes (bool) and checksum ("none", or a name ChecksumNamed reads).
    SideOptions Options(Side side) const { return side == Side::Serial ? serial_ : network_; }
    void SetOptions(Side side, const SideOptions& options);

    // serial/history and network/history: the texts the side's send box
    // sent, oldest first.
    QStringList History(Side side) const { return side == Side::Serial ? serialHistory_ : networkHistory_; }
    void SetHistory(Side side, const QStringList& texts);

    // serial/data_bits, serial/parity, serial/stop_bits, serial/flow,
    // serial/reopen, serial/port and serial/hex_send.
    SerialLine Line() const { return line_; }
    void SetLine(const SerialLine& line);

    // broadcast/greet: a display that connects gets the figure at once (off
    // by default). Set in the file by hand, or by --greet for one run.
    bool GreetDisplays() const { return greet_; }

    // network/reconnect: in TCP Client mode a dropped or refused connection
    // is tried again (off by default).
    bool Reconnect() const { return reconnect_; }
    void SetReconnect(bool on);

private:
    using Changes = std::vector<std::pair<QString, QVariant>>;
    void Write(const Changes& changes);

    QString file_;
    bool usable_ = true; // false: the file is left as it is
    WindowLayout layout_ = WindowLayout::Original;
    std::optional<WindowPlace> workbenchPlace_;
    bool greet_ = false;
    SerialLine line_;
    SideOptions serial_;
    SideOptions network_;
    QStringList serialHistory_;
    QStringList networkHistory_;
    bool reconnect_ = false;
};
