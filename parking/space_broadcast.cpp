#include "parking/space_broadcast.h"

#include "parking/space_figures.h"
#include "parking/space_message.h"

SpaceBroadcast::SpaceBroadcast(TServerSocket& server) : server_(server) {}

void SpaceBroadcast::Run()
{
    if (running_) {
        again_ = true;
        return;
    }
    Start();
}

void SpaceBroadcast::Start()
{
    running_ = true;
    const std::optional<int> total = TotalSpaces(Total());
    if (!total) {
        Finish(); // no total, no count
        return;
    }
    worker_.Count(ConnectionString(), [this, total = *total](const VehicleCount& count) { Counted(total, count); });
}

void SpaceBroadcast::Counted(int total, const VehicleCount& count)
{
    if (!count.inside) {
        if (OnCountFailed)
            OnCountFailed(count.error);
        Finish();
        return;
    }
    const qint64 free = FreeSpaces(total, *count.inside);
    if (OnCounted)
        OnCounted(*count.inside, free);
    // The list cannot change during the sends: connections that close leave
    // it only once the event loop runs again.
    const QByteArray message = SpaceCountMessage(free);
    const int connections = server_.ConnectionCount();
    for (int i = 0; i < connections; ++i)
        server_.ConnectionAt(i)->SendString(message);
    Finish();
}

void SpaceBroadcast::Finish()
{
    running_ = false;
    if (again_) {
        again_ = false;
        Start();
        return;
    }
    if (OnIdle)
        OnIdle();
}
