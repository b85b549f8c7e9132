#include "parking/vehicle_counter.h"

#include "parking/car_park_queries.h"

VehicleCount VehicleCounter::Count(const QString& connectionString)
{
    if (Conn.ConnectionString() != connectionString) {
        vMycarcomerecordbaseexec.Close();
        Conn.SetConnected(false);
        Conn.SetConnectionString(connectionString);
    }
    // The car park's own figure, which the total field overrides: read only
    // over a live connection, so a dead server costs a run one login time-out.
    // It fails on a link that the server cut (a restart), and the count then
    // connects anew at once instead of failing on that link too.
    if (Conn.Connected()) {
        try {
            ReadSpaceSetting(vMycarcomerecordbaseexec);
        } catch (const std::exception&) {
            vMycarcomerecordbaseexec.Close();
            Conn.SetConnected(false);
        }
    }
    try {
        return {CountVehiclesInside(vMycarcomerecordbaseexec), {}};
    } catch (const std::exception& error) {
        vMycarcomerecordbaseexec.Close();
        Conn.SetConnected(false);
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}
