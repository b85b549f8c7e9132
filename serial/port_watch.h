#pragma once
// Tells when the serial devices may have changed: a device or link came or
// went in /dev, /dev/serial/by-id or the user's ports folder. It watches the
// folders with inotify; a folder made later (by-id appears with the first USB
// adapter) is watched from then on.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "base/unique_fd.h"
#include "serial/port_list.h"

class QSocketNotifier;

class PortWatch : public QObject {
public:
    PortWatch(DeviceFolders folders, QObject* parent);
    ~PortWatch() override;

    // After a change, once the folders have been quiet for a moment (a device
    // brings several nodes and links at once).
    std::function<void()> OnChange;

private:
    void WatchFolders();
    void Drain();

    DeviceFolders folders_;
    UniqueFd fd_; // inotify's; it outlives notifier_, declared after it
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer quiet_;
};
