#include "session/frame_splitter.h"

#include <algorithm>

FrameSplitter::FrameSplitter(QObject* parent) : QObject(parent)
{
    gap_.setSingleShot(true);
    connect(&gap_, &QTimer::timeout, this, [this] {
        if (!pending_.isEmpty())
            Hand(pending_.size());
    });
}

void FrameSplitter::Feed(QByteArrayView bytes)
{
    // A delimiter may have begun in the bytes before: search from there.
    qsizetype from = std::max<qsizetype>(0, pending_.size() - delimiter_.size() + 1);
    pending_.append(bytes);
    if (!delimiter_.isEmpty()) {
        for (qsizetype end = pending_.indexOf(delimiter_, from); end >= 0; end = pending_.indexOf(delimiter_, from)) {
            Hand(end + delimiter_.size());
            from = 0;
        }
    }
    while (pending_.size() >= kLongestFrame)
        Hand(kLongestFrame);
    if (delimiter_.isEmpty() && !pending_.isEmpty())
        gap_.start(); // idle from now
}

void FrameSplitter::Hand(qsizetype length)
{
    const QByteArray frame = pending_.first(length);
    pending_.remove(0, length);
    if (OnFrame)
        OnFrame(frame);
}
