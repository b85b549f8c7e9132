/*
 * Speaks the kernel's FUSE protocol directly over /dev/fuse. The constructor mounts and starts the
 * server thread, Serve reads one request at a time, Answer picks the response by opcode and Reply
 * writes it back. A write request is counted but gets no reply, which is what holds the writer.
 * The eventfd stop_ wakes the thread when Unmount ends it.
 */
#include "tests/common/silent_file_system.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t kFile = FUSE_ROOT_ID + 1;
// Told to the kernel in the FUSE_INIT answer, this caps a write's payload, so the request buffer
// in Serve can hold it along with its headers.
constexpr std::uint32_t kMaxWrite = 128 * 1024;

fuse_attr Attributes(std::uint64_t node)
{
    fuse_attr attributes{};
    attributes.ino = node;
    attributes.mode = node == FUSE_ROOT_ID ? S_IFDIR | 0755 : S_IFREG | 0644;
    attributes.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    attributes.uid = ::geteuid();
    attributes.gid = ::getegid();
    attributes.blksize = 4096;
    return attributes;
}

// The validity times stay zero, so the kernel does not rely on a cached name or attributes and
// asks again.
fuse_entry_out FileEntry()
{
    fuse_entry_out entry{};
    entry.nodeid = kFile;
    entry.generation = 1;
    entry.attr = Attributes(kFile);
    return entry;
}

} // namespace

SilentFileSystem::SilentFileSystem()
{
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0)
        return;
    // rootmode is octal: 40000 is the directory type bit.
    const QByteArray options =
        QStringLiteral("fd=%1,rootmode=40000,user_id=%2,group_id=%3,allow_other")
            .arg(device_)
            .arg(::geteuid())
            .arg(::getegid())
            .toLatin1();
    if (::mount("tcpcom-test", QFile::encodeName(folder_.path()).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        ::close(device_);
        return;
    }
    mounted_ = true;
    // Set up before the thread starts, as Serve polls both descriptors.
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    server_ = std::thread([this] { Serve(); });
}

SilentFileSystem::~SilentFileSystem()
{
    Unmount();
}

void SilentFileSystem::Unmount()
{
    if (!mounted_)
        return;
    // Cleared first, so the destructor does nothing after an explicit call.
    mounted_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
    // The thread must be gone before its descriptors are closed, or it could poll a closed or
    // reused number.
    server_.join();
    ::close(device_); // the connection ends: requests that wait fail
    ::close(stop_);
    ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
}

void SilentFileSystem::Serve()
{
    std::vector<char> request(kMaxWrite + 64 * 1024);
    for (;;) {
        pollfd ready[] = {{device_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 && errno != EINTR)
            return;
        // Stop is looked at before the device, so waiting requests cannot delay the end.
        if (ready[1].revents != 0)
            return;
        if (ready[0].revents == 0)
            continue;
        if (::read(device_, request.data(), request.size()) > 0)
            Answer(request.data());
        else if (errno != EINTR && errno != EAGAIN && errno != ENOENT) // ENOENT: a request taken back
            return;
    }
}

void SilentFileSystem::Answer(const char* request)
{
    fuse_in_header header;
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    switch (header.opcode) {
    case FUSE_INIT: {
        fuse_init_in in;
        std::memcpy(&in, body, sizeof in);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = in.max_readahead;
        out.max_write = kMaxWrite;
        Reply(header.unique, 0, &out, sizeof out);
        break;
    }
    case FUSE_LOOKUP: {
        // A lookup's body is just the NUL-terminated name.
        if (fileName_.empty() || fileName_ != body)
            return Reply(header.unique, ENOENT);
        const fuse_entry_out entry = FileEntry();
        Reply(header.unique, 0, &entry, sizeof entry);
        break;
    }
    case FUSE_CREATE: {
        if (!fileName_.empty())
            return Reply(header.unique, EEXIST);
        // The name follows the fixed struct; the reply is the entry and the open result back to
        // back.
        fileName_ = body + sizeof(fuse_create_in);
        struct {
            fuse_entry_out entry;
            fuse_open_out open;
        } out{FileEntry(), {}};
        Reply(header.unique, 0, &out, sizeof out);
        break;
    }
    case FUSE_GETATTR:
    case FUSE_SETATTR: {
        // Setattr gets the same fixed attributes, so a changed mode or size is acknowledged but
        // not kept.
        fuse_attr_out out{};
        out.attr = Attributes(header.nodeid);
        Reply(header.unique, 0, &out, sizeof out);
        break;
    }
    case FUSE_OPEN: {
        const fuse_open_out out{};
        Reply(header.unique, 0, &out, sizeof out);
        break;
    }
    case FUSE_WRITE:
        ++writesWaiting_; // never answered, unless taken back
        break;
    case FUSE_INTERRUPT: {
        // A writer that is killed takes its write back, as a network file
        // system's would be: without an answer the kernel keeps the dying
        // process until the file system ends.
        fuse_interrupt_in in;
        std::memcpy(&in, body, sizeof in);
        --writesWaiting_;
        // The reply goes to in.unique, the request that was interrupted, not to the interrupt's
        // own id.
        Reply(in.unique, EINTR);
        break;
    }
    case FUSE_FLUSH:
    case FUSE_RELEASE:
    case FUSE_ACCESS:
        Reply(header.unique, 0);
        break;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
        break; // these get no answer
    default:
        Reply(header.unique, ENOSYS);
    }
}

void SilentFileSystem::Reply(std::uint64_t unique, int error, const void* body, std::size_t size)
{
    // The kernel wants errors negated (ENOENT goes out as -2) and len to cover header and body.
    // One writev sends both, because each write to the device must be a whole reply.
    fuse_out_header header{};
    header.len = std::uint32_t(sizeof header + size);
    header.error = -error;
    header.unique = unique;
    iovec parts[] = {{&header, sizeof header}, {const_cast<void*>(body), size}};
    [[maybe_unused]] const ssize_t written = ::writev(device_, parts, size == 0 ? 1 : 2);
}
