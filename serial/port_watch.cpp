#include "serial/port_watch.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int kQuietMs = 100;
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;

} // namespace

PortWatch::PortWatch(DeviceFolders folders, QObject* parent)
    : QObject(parent), folders_(std::move(folders)), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        WatchFolders();
        if (OnChange)
            OnChange();
    });
    if (!fd_)
        return; // no inotify: the list is the one read at start
    notifier_ = std::make_unique<QSocketNotifier>(fd_.Get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PortWatch::Drain);
    WatchFolders();
}

PortWatch::~PortWatch() = default;

// Adding a watch that exists already changes nothing, so every folder is
// simply added again; one that does not exist yet is tried at the next change.
void PortWatch::WatchFolders()
{
    if (!fd_)
        return;
    for (const std::filesystem::path& folder :
         {folders_.dev, folders_.dev / "serial", folders_.dev / "serial" / "by-id", folders_.ports,
          folders_.ports.parent_path()})
        inotify_add_watch(fd_.Get(), folder.c_str(), kEvents | IN_ONLYDIR);
}

void PortWatch::Drain()
{
    alignas(inotify_event) char buffer[4096];
    while (::read(fd_.Get(), buffer, sizeof buffer) > 0) {
    }
    quiet_.start();
}
