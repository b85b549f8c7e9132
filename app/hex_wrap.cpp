#include "app/hex_wrap.h"

#include <QString>

#include <algorithm>

#include "codec/hex_digit.h"

namespace {

// A digit of the hex form.
int Digit(QChar c) { return HexDigitValue(c, HexLetters::UpperCase); }

} // namespace

HexWrap::HexWrap(const QFont& font, qreal lineWidth)
    : font_(font), metrics_(font), lineWidth_(lineWidth), blank_(metrics_.horizontalAdvance(QLatin1Char(' ')))
{
}

const HexWrap::Width& HexWrap::Pair(QChar high, QChar low)
{
    Width& width = pairs_[Digit(high) * 16 + Digit(low)];
    if (width.advance < 0) {
        width.advance = metrics_.horizontalAdvance(QString(high) + low);
        width.reach = width.advance + std::max<qreal>(0, -metrics_.rightBearing(low));
    }
    return width;
}

// A line takes pairs while the text up to the last one, with what that one
// draws past its advance, fits the line's width; the blank after the last pair
// may stand beyond it.
bool HexWrap::Add(QChar high, QChar low, qreal& used)
{
    const Width& pair = Pair(high, low);
    if (used > 0 && used + blank_ + pair.reach > lineWidth_) {
        used = pair.advance;
        return true;
    }
    used += (used > 0 ? blank_ : 0) + pair.advance;
    return false;
}

bool IsHexForm(QStringView text)
{
    if (text.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < text.size(); i += 3)
        if (Digit(text[i]) < 0 || Digit(text[i + 1]) < 0 || text[i + 2] != u' ')
            return false;
    return true;
}
