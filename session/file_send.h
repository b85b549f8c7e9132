#pragma once
// Sending a file's bytes through an endpoint in chunks, as fast as the
// endpoint takes them: the file is read a chunk at a time, and only while the
// endpoint holds fewer than its window of bytes not yet gone out, so memory
// stays flat however large the file. The work is done in short steps on the
// event loop, so the window keeps answering throughout.
//
// Cancelling stops reading; what was handed to the endpoint before still goes
// out whole, and the endpoint stays as it is.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// What a file send writes to: the serial port, a TCP connection (or several),
// a UDP peer.
class FileSink {
public:
    virtual ~FileSink() = default;
    // Hands the chunk over whole; false when the endpoint takes nothing any
    // more (the port closed, the peer gone).
    virtual bool Write(QByteArrayView chunk) = 0;
    // Bytes handed over that have not gone out yet; negative once the endpoint
    // is gone.
    virtual qint64 Pending() const = 0;
    // The most bytes one Write takes (a UDP datagram's payload, for example).
    virtual qsizetype ChunkSize() const = 0;
    // The most bytes kept waiting in the endpoint; beyond it reading waits.
    virtual qint64 Window() const = 0;
    // Why the endpoint took nothing more, when it says more than that it is
    // gone (a datagram that could not go); empty otherwise.
    virtual QString Failure() const { return {}; }
};

enum class FileSendEnd {
    Done, // every byte of the file handed over
    Cancelled, // Cancel() stopped it
    EndpointGone, // the sink refused a chunk or reported itself gone
    ReadFailed, // the file could not be read to its end
};

class FileSend : public QObject {
public:
    // Most bytes handed over in one step, and the most time one step takes
    // (each chunk goes to the traffic log too, which may cost more than the
    // send): the window answers in between.
    static constexpr qint64 kStepBytes = qint64{1024} * 1024;
    static constexpr qint64 kStepBudgetNs = 10'000'000;
    // Time between steps, in milliseconds.
    static constexpr int kStepMs = 2;

    FileSend(std::unique_ptr<FileSink> sink, QObject* parent = nullptr);
    ~FileSend() override;

    // Opens the file and starts sending it from the event loop; the reason
    // when it cannot be opened, and then nothing starts.
    QString Start(const QString& path);
    // With no window to keep answering (the command line), steps may follow
    // each other at once: 0.
    void SetStepMs(int ms) { step_.setInterval(ms); }
    // Stops at the next chunk boundary; OnFinished reports Cancelled.
    void Cancel();
    bool Running() const { return step_.isActive(); }
    qint64 Sent() const { return sent_; }
    qint64 Size() const { return size_; }

    // After each step, with the bytes handed over so far and the file's size.
    std::function<void(qint64 sent, qint64 size)> OnProgress;
    // Once, when the send ends; `reason` is the system's text for ReadFailed.
    std::function<void(FileSendEnd end, const QString& reason)> OnFinished;

private:
    void Step();
    void Finish(FileSendEnd end, const QString& reason = QString());

    std::unique_ptr<FileSink> sink_;
    QFile file_;
    QByteArray chunk_;
    QTimer step_;
    qint64 sent_ = 0;
    qint64 size_ = 0;
};
