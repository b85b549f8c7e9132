#pragma once
// The statements the broadcast runs on the car park database, with their
// blanks exactly as the car park system's own tools send them.
#include <QString>

#include "parking/database.h"

// Vehicles inside: the rows of TC_Inoutls without Out_time, in column dd.
inline const QString kCountQuery =
    QStringLiteral(" SELECT     COUNT(*) AS dd   FROM         TC_Inoutls  WHERE     (Out_time IS NULL)");
// The car park's own setting of its number of spaces, in column CWZS.
inline const QString kSpaceSettingQuery = QStringLiteral("SELECT     CWZS  FROM    TC_RunSET");

// Runs the count query on the query object and returns the vehicles inside.
// Raises EDatabaseError when the query cannot be run or read.
qint64 CountVehiclesInside(TADOQuery& query);

// Runs the settings query and reads CWZS. Raises EDatabaseError when the query
// cannot be run or read.
qint64 ReadSpaceSetting(TADOQuery& query);
