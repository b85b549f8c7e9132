#include "session/file_send.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

FileSend::FileSend(std::unique_ptr<FileSink> sink, QObject* parent) : QObject(parent), sink_(std::move(sink))
{
    step_.setInterval(kStepMs);
    step_.setTimerType(Qt::PreciseTimer);
    connect(&step_, &QTimer::timeout, this, &FileSend::Step);
}

FileSend::~FileSend() = default;

// Regular files only, opened without waiting: a FIFO with no writer would
// hold the window (and the broadcast) in open(), and a device such as
// /dev/zero has no size to send.
QString FileSend::Start(const QString& path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat file{};
    if (::fstat(fd.Get(), &file) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(file.st_mode))
        return QStringLiteral("不是普通文件");
    if (!file_.open(fd.Get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return file_.errorString();
    static_cast<void>(fd.Release()); // the file owns it from here on
    size_ = file_.size();
    sent_ = 0;
    step_.start();
    return QString();
}

void FileSend::Cancel()
{
    if (Running())
        Finish(FileSendEnd::Cancelled);
}

// Hands over chunks while the endpoint has room, at most kStepBytes and for
// at most kStepBudgetNs.
void FileSend::Step()
{
    QElapsedTimer took;
    took.start();
    const qint64 pending = sink_->Pending();
    if (pending < 0)
        return Finish(FileSendEnd::EndpointGone);
    qint64 room = std::min(sink_->Window() - pending, kStepBytes);
    while (room > 0 && sent_ < size_ && took.nsecsElapsed() < kStepBudgetNs) {
        const qint64 want = std::min<qint64>({sink_->ChunkSize(), size_ - sent_, room});
        chunk_.resize(want);
        const qint64 got = file_.read(chunk_.data(), want);
        if (got < 0)
            return Finish(FileSendEnd::ReadFailed, file_.errorString());
        if (got == 0) // the file became shorter than it was at the start
            return Finish(FileSendEnd::ReadFailed, QStringLiteral("文件变短了"));
        if (!sink_->Write(QByteArrayView(chunk_.constData(), got)))
            return Finish(FileSendEnd::EndpointGone);
        sent_ += got;
        room -= got;
    }
    if (OnProgress)
        OnProgress(sent_, size_);
    if (sent_ >= size_)
        Finish(FileSendEnd::Done);
}

void FileSend::Finish(FileSendEnd end, const QString& reason)
{
    step_.stop();
    file_.close();
    chunk_ = QByteArray();
    if (OnFinished)
        OnFinished(end, reason);
}
