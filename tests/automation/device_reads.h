#pragma once
#include <QByteArray>

class PtyPair;

// What the device reads from the pseudo-terminal, up to `count` bytes, the
// event loop running meanwhile so that the session under test can answer.
QByteArray DeviceReads(PtyPair& pair, qsizetype count);
