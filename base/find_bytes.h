#pragma once
// Where `needle` first stands in `haystack`, or -1: the needle's first byte
// is looked for with memchr and the rest compared. On frames and delimiters
// of a few bytes this is several times faster than QByteArray::indexOf or
// memmem, whose set-up costs more than the search.
#include <QByteArrayView>

#include <cstring>

inline qsizetype FindBytes(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.isEmpty())
        return 0;
    const char* const begin = haystack.data();
    const char* const last = begin + haystack.size() - needle.size(); // the last place it may start
    for (const char* at = begin; at <= last;) {
        at = static_cast<const char*>(std::memchr(at, needle.front(), std::size_t(last - at + 1)));
        if (!at)
            return -1;
        if (std::memcmp(at + 1, needle.data() + 1, std::size_t(needle.size() - 1)) == 0)
            return at - begin;
        ++at;
    }
    return -1;
}
