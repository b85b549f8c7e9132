#include "parking/vehicle_counter.h"

#include "parking/car_park_queries.h"

VehicleCount VehicleCounter::Count(const QString& connectionString)
{
    if (connection_.ConnectionString() != connectionString) {
        query_.Close();
        connection_.SetConnected(false);
        connection_.SetConnectionString(connectionString);
        counted_ = false; // a new database, not a reconnection
    }
    // The car park's own figure, which the total field overrides: read only
    // over a live connection, so a dead server costs a run one login time-out.
    // Its failure is ignored, except that a link the server cut (a restart) is
    // replaced at once, so the count does not fail on that link too. Any other
    // failure (no such table, a NULL, text) keeps the connection.
    if (connection_.Connected()) {
        try {
            ReadSpaceSetting(query_);
        } catch (const std::exception&) {
            if (connection_.LinkLost()) {
                query_.Close();
                connection_.SetConnected(false);
            }
        }
    }
    const bool reconnects = counted_ && !connection_.Connected();
    try {
        const qint64 inside = CountVehiclesInside(query_);
        counted_ = true;
        return {inside, {}, reconnects};
    } catch (const std::exception& error) {
        query_.Close();
        connection_.SetConnected(false);
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}
