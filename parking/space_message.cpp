/*
 * Builds the display text: 7 gives "/P0220007>", 1234 keeps all four digits.
 */
#include "parking/space_message.h"

QByteArray SpaceCountMessage(qint64 free)
{
    return "/P0220" + QByteArray::number(free).rightJustified(3, '0') + '>';
}
