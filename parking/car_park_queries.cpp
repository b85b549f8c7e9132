/*
 * Both reads share IntegerOf, which runs a statement and returns one column as an integer.
 */
#include "parking/car_park_queries.h"

namespace {

qint64 IntegerOf(TADOQuery& query, const QString& statement, const QString& column)
{
    // The caller's query may still hold an earlier result.
    query.Close();
    query.SetSQL(statement);
    query.Open();
    return query.FieldAsInteger(column);
}

} // namespace

qint64 CountVehiclesInside(TADOQuery& query)
{
    return IntegerOf(query, kCountQuery, QStringLiteral("dd"));
}

qint64 ReadSpaceSetting(TADOQuery& query)
{
    return IntegerOf(query, kSpaceSettingQuery, QStringLiteral("CWZS"));
}
