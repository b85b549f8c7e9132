/*
 * Looks up the bytes, key and caption of an ending in one table.
 */
#include "codec/line_ending.h"

#include <algorithm>

namespace {

struct Named {
    LineEnding ending;
    const char* bytes;
    // Must be lower case, because LineEndingFromKey lowers the wanted key before it compares.
    const char* key;
    const char16_t* caption;
};

constexpr Named kNamed[] = {
    {LineEnding::None, "", "none", u"不加行尾"},
    {LineEnding::Cr, "\r", "cr", u"加 CR"},
    {LineEnding::Lf, "\n", "lf", u"加 LF"},
    {LineEnding::CrLf, "\r\n", "crlf", u"加 CR LF"},
};

const Named& Of(LineEnding ending)
{
    // Each LineEnding needs its row in kNamed: the search result is dereferenced without a test
    // for the end.
    return *std::find_if(std::begin(kNamed), std::end(kNamed), [ending](const Named& n) { return n.ending == ending; });
}

} // namespace

QByteArray LineEndingBytes(LineEnding ending) { return Of(ending).bytes; }

QString LineEndingKey(LineEnding ending) { return QString::fromLatin1(Of(ending).key); }

LineEnding LineEndingFromKey(const QString& key)
{
    const QString wanted = key.trimmed().toLower();
    for (const Named& n : kNamed)
        if (wanted == QLatin1String(n.key))
            return n.ending;
    return LineEnding::None;
}

QString LineEndingCaption(LineEnding ending) { return QString::fromUtf16(Of(ending).caption); }
