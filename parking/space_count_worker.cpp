#include "parking/space_count_worker.h"

#include <exception>

#include "parking/database.h"

SpaceCountWorker::SpaceCountWorker() : onThread_(std::make_unique<QObject>())
{
    thread_.setObjectName(QStringLiteral("space count"));
    onThread_->moveToThread(&thread_);
    // finished comes from the thread itself, as its last act there.
    connect(&thread_, &QThread::finished, onThread_.get(), [this] { counter_.reset(); }, Qt::DirectConnection);
    thread_.start();
}

SpaceCountWorker::~SpaceCountWorker()
{
    thread_.quit();
    thread_.wait();
}

void SpaceCountWorker::Count(const QString& connectionString, std::function<void(const VehicleCount&)> done)
{
    QMetaObject::invokeMethod(onThread_.get(), [this, connectionString, done = std::move(done)] {
        if (!counter_)
            counter_ = std::make_unique<VehicleCounter>();
        const VehicleCount result = counter_->Count(connectionString);
        // This object outlives the thread, so the answer always finds it.
        QMetaObject::invokeMethod(this, [done, result] { done(result); });
    });
}

void SpaceCountWorker::Check(const QString& connectionString, std::function<void(bool connected)> done)
{
    QMetaObject::invokeMethod(onThread_.get(), [this, connectionString, done = std::move(done)] {
        bool connected = false;
        try {
            TADOConnection check; // a connection of its own, made and closed on this thread
            check.SetConnectionString(connectionString);
            check.SetConnected(true);
            check.SetConnected(false);
            connected = true;
        } catch (const std::exception&) {
        }
        QMetaObject::invokeMethod(this, [done, connected] { done(connected); });
    });
}
