#pragma once
#include <QByteArray>

// The space-count message for the guidance displays: "/P0220", the free count
// in decimal with at least three digits (zeros on the left), then ">"; ASCII,
// with no line end.
QByteArray SpaceCountMessage(qint64 free);
