#include "session/frame_splitter.h"

#include <algorithm>
#include <utility>

#include "base/find_bytes.h"

FrameSplitter::FrameSplitter(QObject* parent) : QObject(parent)
{
    gap_.setSingleShot(true);
    connect(&gap_, &QTimer::timeout, this, [this] {
        if (!pending_.isEmpty()) {
            const QByteArray frame = std::exchange(pending_, {});
            if (OnFrame)
                OnFrame(frame);
        }
    });
}

void FrameSplitter::Feed(QByteArrayView bytes)
{
    // A delimiter may have begun in the bytes before: search from there.
    qsizetype from = std::max<qsizetype>(0, pending_.size() - delimiter_.size() + 1);
    pending_.append(bytes);
    // The frames are handed from where they stand and the bytes they took
    // removed once, so that a read of many short frames costs one move.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = Find(from);
        if (end >= 0 && end + delimiter_.size() - start <= kLongestFrame) {
            Hand(start, end + delimiter_.size() - start);
            start = from = end + delimiter_.size();
        } else if (pending_.size() - start >= kLongestFrame) {
            Hand(start, kLongestFrame);
            start += kLongestFrame;
            from = std::max(from, start);
        } else {
            break;
        }
    }
    pending_.remove(0, start);
    if (delimiter_.isEmpty() && !pending_.isEmpty())
        gap_.start(); // idle from now
}

// Where the delimiter next stands from `from`, or -1 (none, or no delimiter).
qsizetype FrameSplitter::Find(qsizetype from) const
{
    if (delimiter_.isEmpty() || from >= pending_.size())
        return -1;
    const qsizetype found = FindBytes(QByteArrayView(pending_).sliced(from), delimiter_);
    return found < 0 ? -1 : from + found;
}

void FrameSplitter::Hand(qsizetype start, qsizetype length)
{
    if (OnFrame)
        OnFrame(QByteArrayView(pending_).sliced(start, length));
}
