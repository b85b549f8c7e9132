#pragma once
// The count-and-send runs of the space-count broadcast. A run takes the total,
// counts the vehicles inside on the worker thread, and back on this object's
// thread shows the figures and sends the space-count message to every
// connection of the TCP server, in accept order. Runs never overlap: a run
// asked for while one is in flight comes once, right after it.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "network/server_socket.h"
#include "parking/space_count_worker.h"

class SpaceBroadcast : public QObject {
public:
    explicit SpaceBroadcast(TServerSocket& server);

    // What a run reads when it starts: the total field's value and the
    // connection string.
    std::function<std::optional<double>()> Total;
    std::function<QString()> ConnectionString;

    // What a run reports, in this order. A count that failed sends nothing and
    // leaves the figures alone: a display never gets an invented number.
    std::function<void(const QString& error)> OnCountFailed;
    std::function<void(qint64 occupied, qint64 free)> OnCounted; // before the sends
    // No run is in flight or waiting any more.
    std::function<void()> OnIdle;

    // One run now, or one more right after the run in flight.
    void Run();
    bool Busy() const { return running_; }

private:
    void Start();
    void Counted(int total, const VehicleCount& count);
    void Finish();

    TServerSocket& server_;
    SpaceCountWorker worker_;
    bool running_ = false;
    bool again_ = false;
};
