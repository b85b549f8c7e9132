/*
 * Runs one thread from connecting to rolling back, steered by two promises: one hands the lock's
 * outcome to the constructor, the other lets Release() end the wait.
 */
#include "tests/parking/table_lock.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>

TableLock::TableLock(const QString& odbcConnectionString, const QString& table)
{
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("table-lock-%1").arg(next++);
    std::promise<bool> locked;
    std::future<bool> lockedResult = locked.get_future();
    thread_ = std::thread([name, odbcConnectionString, table, locked = std::move(locked),
                           released = release_.get_future()]() mutable {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(odbcConnectionString);
            bool ok = db.open() && db.transaction();
            if (ok) {
                QSqlQuery query(db);
                ok = query.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
            }
            locked.set_value(ok);
            if (ok) {
                released.wait();
                db.rollback();
            }
            db.close();
        }
        // The connection's handles went with the block above, as removeDatabase needs.
        QSqlDatabase::removeDatabase(name);
    });
    held_ = lockedResult.get();
}

TableLock::~TableLock() { Release(); }

void TableLock::Release()
{
    // A second call, such as the destructor's after an explicit Release(), must not set the
    // promise again: that would throw.
    if (!thread_.joinable())
        return;
    release_.set_value();
    thread_.join();
}
