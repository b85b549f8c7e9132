#include "serial/port_watch.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kQuietMs = 100;
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int kMostHops = 40; // the kernel's own limit of links in a path

// The folders of the links from `path` to what they lead to, hop by hop, and
// the folder of the first name on the way that does not exist.
std::vector<fs::path> LinkFolders(fs::path path)
{
    std::vector<fs::path> folders;
    for (int hop = 0; hop < kMostHops && !path.empty(); ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (fs::exists(status) && !fs::is_symlink(status))
            break; // the device, or whatever stands there
        folders.push_back(path.parent_path());
        if (!fs::exists(status))
            break;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        path = (path.parent_path() / target).lexically_normal(); // an absolute target replaces the folder
    }
    return folders;
}

// `folder`, the folder it lies in, and above them every folder up to the
// first that exists: the way by which a removed folder comes back. From the
// top down, so that each folder is watched before the one in it is looked for.
std::vector<fs::path> WayDownTo(const fs::path& folder)
{
    std::vector<fs::path> way{folder};
    for (fs::path above = folder.parent_path();; above = above.parent_path()) {
        way.insert(way.begin(), above);
        std::error_code error;
        if (fs::exists(above, error) || above == above.parent_path())
            break;
    }
    return way;
}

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

void PortWatch::Follow(fs::path path)
{
    followed_ = std::move(path);
    WatchFolders();
    if (!followed_.empty())
        quiet_.start();
}

// Adding a watch that exists already changes nothing (and gives the same
// watch), so every folder is simply added again; one that does not exist yet
// is tried at the next change. The folders on the way to the ports folder and
// those the followed port needs are found anew each time, as folders come and
// go and links may lead elsewhere now; a watch no longer needed goes.
void PortWatch::WatchFolders()
{
    if (!fd_)
        return;
    std::vector<fs::path> folders{folders_.dev, folders_.dev / "serial", folders_.dev / "serial" / "by-id"};
    for (const std::vector<fs::path>& more : {WayDownTo(folders_.ports), LinkFolders(followed_)})
        folders.insert(folders.end(), more.begin(), more.end());
    std::set<int> watches;
    for (const fs::path& folder : folders)
        if (const int watch = inotify_add_watch(fd_.Get(), folder.c_str(), kEvents | IN_ONLYDIR); watch >= 0)
            watches.insert(watch);
    for (const int watch : watches_)
        if (!watches.count(watch))
            inotify_rm_watch(fd_.Get(), watch);
    watches_ = std::move(watches);
}

void PortWatch::Drain()
{
    alignas(inotify_event) char buffer[4096];
    while (::read(fd_.Get(), buffer, sizeof buffer) > 0) {
    }
    quiet_.start();
}
