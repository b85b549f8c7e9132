#pragma once
// Tells when the serial devices may have changed: a device or link came or
// went in /dev, /dev/serial/by-id or the user's ports folder, or on the way
// from a followed port to its device. It watches the folders with inotify; a
// folder made later (by-id appears with the first USB adapter) is watched
// from then on, and so is a ports folder made anew after it, or a folder
// above it, was removed or moved away.
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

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

    // Watches, too, the folder of every link on the way from `path` to its
    // device, and the folder of the first name on the way that does not exist
    // (yet): a lost port's device may come back behind a link that a program
    // makes anew, anywhere. Another path takes its place; an empty one ends
    // it. OnChange follows once in any case, for a device that is back already.
    void Follow(std::filesystem::path path);

private:
    void WatchFolders();
    void Drain();

    DeviceFolders folders_;
    std::filesystem::path followed_;
    std::set<int> watches_; // every watch, so that one no longer needed goes
    UniqueFd fd_;           // inotify's; it outlives notifier_, declared after it
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer quiet_;
};
