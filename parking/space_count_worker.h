#pragma once
// A thread of its own for the count, so that the thread that asks never waits
// for the database. Counts run there one after the other, on one connection.
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

#include "parking/vehicle_counter.h"

class SpaceCountWorker : public QObject {
public:
    SpaceCountWorker();
    // Waits for a count in flight (at most the login and query time-outs),
    // then closes the connection on its thread.
    ~SpaceCountWorker() override;

    // Counts on the worker thread; `done` runs on this object's thread, from
    // its event loop, with the result.
    void Count(const QString& connectionString, std::function<void(const VehicleCount&)> done);
    // Connects once on the worker thread and closes again, after the counts
    // asked for before; `done` runs as Count's does, with whether it worked.
    void Check(const QString& connectionString, std::function<void(bool connected)> done);

private:
    QThread thread_;
    std::unique_ptr<QObject> onThread_;        // lives on thread_: jobs are posted to it
    std::unique_ptr<VehicleCounter> counter_; // made, used and destroyed on thread_
};
