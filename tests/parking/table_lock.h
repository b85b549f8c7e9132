#pragma once
// Another session that holds a lock on a table, as the car park's own
// software may: a thread of its own opens a connection, takes the lock in a
// transaction and keeps it until Release() or destruction.
#include <QString>

#include <future>
#include <thread>

class TableLock {
public:
    // Locks `table` in ACCESS EXCLUSIVE mode over a connection of its own;
    // returns once the lock is held (Held() tells whether that worked).
    TableLock(const QString& odbcConnectionString, const QString& table);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool Held() const { return held_; }
    void Release();

private:
    std::promise<void> release_;
    std::thread thread_;
    bool held_ = false;
};
