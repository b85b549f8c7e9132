#pragma once
// The user's preferences, in $XDG_CONFIG_HOME/tcpcom/tcpcom.conf (INI form;
// ~/.config/tcpcom/tcpcom.conf when XDG_CONFIG_HOME is not set). They are read
// once, when this is made, and each one is written as soon as it changes; the
// file does not exist until then. Keys are grouped by area: window/, serial/,
// network/, broadcast/. A key that is missing or holds a value not understood
// gives its default, which is the window as it always was.
#include <QByteArray>
#include <QString>
#include <QVariant>

enum class WindowLayout { Original, Workbench };

class Preferences {
public:
    explicit Preferences(QString file = DefaultFile());
    // $XDG_CONFIG_HOME/tcpcom/tcpcom.conf
    static QString DefaultFile();

    // window/layout: "original" (the default) or "workbench".
    WindowLayout Layout() const { return layout_; }
    void SetLayout(WindowLayout layout);

    // window/workbench_geometry: where the workbench was and how large, as
    // QWidget::saveGeometry gives it; empty until it is first written.
    QByteArray WorkbenchGeometry() const { return workbenchGeometry_; }
    void SetWorkbenchGeometry(const QByteArray& geometry);

private:
    void Write(const QString& key, const QVariant& value) const;

    QString file_;
    WindowLayout layout_ = WindowLayout::Original;
    QByteArray workbenchGeometry_;
};
