#pragma once
// The count of the vehicles inside, on a connection of its own. It is made,
// used and destroyed on one thread: a database connection belongs to the
// thread that opened it.
#include <QString>

#include <optional>

#include "parking/database.h"

// What one count gave.
struct VehicleCount {
    std::optional<qint64> inside; // nothing when the count failed
    QString error;                // the driver's text when it failed
    bool reconnected = false;     // the connection was opened anew after it was lost or dropped
};

class VehicleCounter {
public:
    // Counts over the connection, connecting first when it is not connected
    // (anew when the connection string changed). A failed count closes the
    // connection, so the next count connects anew: a database that restarted
    // or came back is used again. A link the server cut is found by the
    // settings query before the count and replaced at once; any other failure
    // of that query is ignored.
    VehicleCount Count(const QString& connectionString);

private:
    TADOConnection connection_;
    TADOQuery query_{connection_};
    bool counted_ = false; // a count succeeded over this connection string
};
