#pragma once
// Frames out of a byte stream, for the rules that answer them: a frame ends
// with its delimiter (CR, LF, CR LF or any bytes), which it includes, or,
// without a delimiter, after the stream has been idle for the gap. A frame
// split over several reads is put back together. A frame longer than
// kLongestFrame is handed on at that length, so that a stream that never
// ends a frame cannot fill the memory.
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class FrameSplitter : public QObject {
public:
    static constexpr qsizetype kLongestFrame = qsizetype{64} * 1024;

    explicit FrameSplitter(QObject* parent = nullptr);

    // Empty: the idle gap ends a frame.
    void SetDelimiter(QByteArray delimiter) { delimiter_ = std::move(delimiter); }
    void SetGapMs(int ms) { gap_.setInterval(ms); }

    // Bytes as they were read; each frame they end goes to OnFrame at once.
    void Feed(QByteArrayView bytes);

    // Whether bytes wait for the end of their frame.
    bool Pending() const { return !pending_.isEmpty(); }

    // The frame is valid during the call only.
    std::function<void(QByteArrayView frame)> OnFrame;

private:
    qsizetype Find(qsizetype from) const;
    void Hand(qsizetype start, qsizetype length);

    QByteArray delimiter_;
    QByteArray pending_;
    QTimer gap_;
};
