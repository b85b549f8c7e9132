/*
 * Gathers bytes while the event loop runs, giving back fewer than asked after five seconds.
 */
#include "tests/automation/device_reads.h"

#include <QTest>

#include "tests/serial/pty_pair.h"

QByteArray DeviceReads(PtyPair& pair, qsizetype count)
{
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += pair.Read(count - got.size(), 0);
            return got.size() >= count;
        },
        5000);
    return got;
}
