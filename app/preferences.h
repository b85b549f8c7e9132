#pragma once
// The user's preferences, in $XDG_CONFIG_HOME/tcpcom/tcpcom.conf (INI form;
// ~/.config/tcpcom/tcpcom.conf when XDG_CONFIG_HOME is not set). They are read
// once, when this is made, and each one is written as soon as it changes; the
// file does not exist until then. Keys are grouped by area: window/, serial/,
// network/, broadcast/. A key that is missing or holds a value not understood
// gives its default, which is the window as it always was.
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

enum class WindowLayout { Original, Workbench };

// Where a window stood and how large its client area was when it was last
// not maximised, and whether it was maximised.
struct WindowPlace {
    QRect geometry;
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

class Preferences {
public:
    explicit Preferences(QString file = DefaultFile());
    // $XDG_CONFIG_HOME/tcpcom/tcpcom.conf
    static QString DefaultFile();

    // window/layout: "original" (the default) or "workbench".
    WindowLayout Layout() const { return layout_; }
    void SetLayout(WindowLayout layout);

    // window/workbench_geometry (x, y, width and height of the client area)
    // and window/workbench_maximized: where the workbench was last left;
    // nothing until it is first written, or when the geometry is not valid.
    std::optional<WindowPlace> WorkbenchPlace() const { return workbenchPlace_; }
    void SetWorkbenchPlace(const WindowPlace& place);

    // broadcast/greet: a display that connects gets the figure at once (off
    // by default). Set in the file by hand, or by --greet for one run.
    bool GreetDisplays() const { return greet_; }

    // network/reconnect: in TCP Client mode a dropped or refused connection
    // is tried again (off by default).
    bool Reconnect() const { return reconnect_; }
    void SetReconnect(bool on);

private:
    void Write(const QString& key, const QVariant& value) const;

    QString file_;
    WindowLayout layout_ = WindowLayout::Original;
    std::optional<WindowPlace> workbenchPlace_;
    bool greet_ = false;
    bool reconnect_ = false;
};
