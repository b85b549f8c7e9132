/*
 * Counts the vehicles one run at a time and sends the free spaces to the displays. Run starts a
 * run or queues one, Start hands the count to the worker, and Counted turns the answer into a
 * message that goes out at once or waits for Hold. Success, failure and a missing total all end in
 * Finish; without it running_ would stay set and later runs would only queue.
 */
#include "parking/space_broadcast.h"

#include <algorithm>
#include <utility>

#include "parking/broadcast_log.h"
#include "parking/connection_string.h"
#include "parking/space_figures.h"
#include "parking/space_message.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/traffic_log.h"

SpaceBroadcast::SpaceBroadcast(NetworkSession& network) : network_(network)
{
    cycle_.OnSendStep = [this] { Run(); };
    cycle_.OnCountdown = [this](int digit) {
        if (OnCountdown)
            OnCountdown(digit);
    };
}

namespace {

// A cycle: ten ticks of countdown and the send step.
constexpr qint64 kCycleMs = 11'000; // 11 s
// A display greeted this recently does not get the same message again.
constexpr qint64 kGreetedMs = 1'000;

} // namespace

void SpaceBroadcast::DisplayConnected(TCustomWinSocket* display)
{
    // lastGood_ is invalid until the first good count, so a display that connects before it waits
    // for a run.
    if (!GreetNewDisplays || !lastGood_.isValid() || lastGood_.elapsed() > kCycleMs)
        return;
    Send(display, lastMessage_);
    QElapsedTimer since;
    since.start();
    greeted_.push_back({display, lastMessage_, since});
}

bool SpaceBroadcast::JustGreetedWith(TCustomWinSocket* display, const QByteArray& message) const
{
    // Age is not tested here: SendToAll first drops the entries that are a second old or more.
    return std::any_of(greeted_.begin(), greeted_.end(), [&](const Greeted& greeted) {
        return greeted.display == display && greeted.message == message;
    });
}

void SpaceBroadcast::Hold(bool held)
{
    held_ = held;
    if (held_ || !waiting_)
        return;
    // Emptied before the sends, so a held message goes out once, however often Hold(false) is
    // called.
    const Waiting waiting = *std::exchange(waiting_, std::nullopt);
    SendToAll(waiting.occupied, waiting.free, waiting.message);
}

void SpaceBroadcast::Send(TCustomWinSocket* display, const QByteArray& message)
{
    network_.SendOn(display, TrafficChannel::kBroadcast, message);
    ++messagesSent_;
}

void SpaceBroadcast::Run()
{
    // Three calls during one run set the same flag and give one more run, not three.
    if (running_) {
        again_ = true;
        return;
    }
    Start();
}

std::chrono::milliseconds SpaceBroadcast::RunningFor() const
{
    return std::chrono::milliseconds(running_ ? runStarted_.elapsed() : 0);
}

void SpaceBroadcast::Start()
{
    running_ = true;
    runStarted_.start();
    const std::optional<int> total = TotalSpaces(Total());
    if (!total) {
        Finish(); // no total, no count
        return;
    }
    // Kept for the run, so that a failure's log line names the target tried even if the setting
    // changes meanwhile.
    connectionString_ = ConnectionString();
    worker_.Count(connectionString_, [this, total = *total](const VehicleCount& count) { Counted(total, count); });
}

void SpaceBroadcast::Counted(int total, const VehicleCount& count)
{
    if (!count.inside) {
        ++failures_;
        qCWarning(lcDatabase).noquote() << "count failed:" << count.error.simplified() // one line
                                        << "- tried" << ConnectionTarget(connectionString_);
        if (OnCountFailed)
            OnCountFailed(count.error);
        Finish();
        return;
    }
    if (failures_ > 0)
        qCInfo(lcDatabase) << "count works again after" << failures_ << "failed";
    failures_ = 0;
    if (count.reconnected)
        ++reconnects_;
    const qint64 free = FreeSpaces(total, *count.inside);
    if (OnCounted)
        OnCounted(*count.inside, free);
    const QByteArray message = SpaceCountMessage(free);
    lastMessage_ = message;
    lastGood_.start();
    if (held_) {
        // Overwrites a message still waiting, so only the newest figures go out on release.
        waiting_ = Waiting{*count.inside, free, message};
        if (OnHeld)
            OnHeld();
    } else {
        SendToAll(*count.inside, free, message);
    }
    Finish();
}

void SpaceBroadcast::SendToAll(qint64 occupied, qint64 free, const QByteArray& message)
{
    // The list cannot change during the sends: connections that close leave
    // it only once the event loop runs again.
    std::erase_if(greeted_, [](const Greeted& greeted) { return greeted.since.elapsed() >= kGreetedMs; });
    const int displays = network_.Server().ConnectionCount();
    for (int i = 0; i < displays; ++i)
        if (TCustomWinSocket* display = network_.Server().ConnectionAt(i); !JustGreetedWith(display, message))
            Send(display, message);
    Sent(occupied, free, displays);
}

void SpaceBroadcast::Sent(qint64 occupied, qint64 free, int displays)
{
    const std::pair figures{occupied, free};
    // Logs only a change: 40 occupied and 60 free sent twice in a row give one line.
    if (lastFigures_ == figures)
        return;
    lastFigures_ = figures;
    qCInfo(lcBroadcast) << "count: occupied" << occupied << "free" << free << "sent to" << displays << "displays";
}

void SpaceBroadcast::Finish()
{
    running_ = false;
    // The queued run starts without RunEnded, so a countdown stopped by the send step stays
    // stopped until no run is left. again_ is cleared first, or a run without a total would come
    // back here without end.
    if (again_) {
        again_ = false;
        Start();
        return;
    }
    cycle_.RunEnded();
}
