#pragma once
// A file system that stops answering, as a network share that went away: a
// FUSE file system of the test's own, served by a thread of the test, with
// one regular file that can be created and opened but whose writes are never
// answered, so the writer waits in write() until a signal interrupts it.
// Mounting takes root; Mounted() says whether it worked.
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>

class SilentFileSystem {
public:
    SilentFileSystem();
    ~SilentFileSystem(); // unmounts it
    SilentFileSystem(const SilentFileSystem&) = delete;
    SilentFileSystem& operator=(const SilentFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    QString FilePath(const QString& name) const { return folder_.filePath(name); }
    // Writes that wait for an answer.
    int WritesWaiting() const { return writesWaiting_; }
    // Ends the file system: the writes that wait fail, and so does every later
    // use of the file.
    void Unmount();

private:
    void Serve();
    void Answer(const char* request);
    void Reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0);

    QTemporaryDir folder_;
    int device_ = -1;
    int stop_ = -1;
    bool mounted_ = false;
    std::string fileName_; // the one file, once created; the server thread's
    std::atomic<int> writesWaiting_{0};
    std::thread server_;
};
