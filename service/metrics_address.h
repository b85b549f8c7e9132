#pragma once
#include <QHostAddress>

// Where the metrics are served.
struct MetricsAddress {
    QHostAddress address;
    quint16 port = 0;
};
