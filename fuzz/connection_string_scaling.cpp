// The connection-string mapping takes time in proportion to its text: a
// settings line of many parts (a line of ';', a pasted log) is mapped in one
// pass. The input is a pattern; the mapping of the pattern repeated to 64 KiB
// (the longest settings line read) may take at most a bounded multiple of the
// time for 4 KiB, far below the 256 times that work growing with the square of
// the length would take.
#include <QString>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstddef>
#include <cstdint>

#include "fuzz/require.h"
#include "parking/connection_string.h"

namespace {

constexpr qsizetype kShort = 4 * 1024;
constexpr qsizetype kLong = 64 * 1024;

QString Repeated(const QString& pattern, qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    return text;
}

// The processor time this thread has used: what other programs on a busy
// machine take does not count.
std::chrono::nanoseconds ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The least processor time of a few mappings of the text.
std::chrono::nanoseconds MappingTime(const QString& text)
{
    auto fastest = std::chrono::nanoseconds::max();
    for (int run = 0; run < 3; ++run) {
        const auto start = ThreadTime();
        const QString mapped = QodbcDatabaseName(OdbcConnectionString(text));
        fastest = std::min(fastest, ThreadTime() - start);
        Require(!mapped.isNull() || text.isEmpty(), "the mapping gives a text");
    }
    return fastest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64)
        return -1;
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (pattern.isEmpty())
        return -1;
    const auto shortTime = MappingTime(Repeated(pattern, kShort));
    const auto longTime = MappingTime(Repeated(pattern, kLong));
    // 16 times the text: 16 times the time when linear, 256 times when it
    // grows with the square. The margin covers caches and the allocator.
    Require(longTime <= 64 * shortTime + std::chrono::milliseconds(5), "time per byte is bounded");
    return 0;
}
