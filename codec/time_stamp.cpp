/*
 * Fixes the UTC offset so that the ISO text includes it.
 */
#include "codec/time_stamp.h"

QString LocalTimeStamp(const QDateTime& at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
