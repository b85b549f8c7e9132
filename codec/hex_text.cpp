/*
 * Splits the text at separators and turns each token into bytes, all gathered in one array; the
 * first bad token ends the conversion.
 */
#include "codec/hex_text.h"

#include "codec/hex_digit.h"

namespace {

bool IsSeparator(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u','; }

// Appends the bytes of one token; false when it is not valid hexadecimal.
bool AppendToken(QStringView token, QByteArray& bytes)
{
    // The prefix goes first, so "0x" alone becomes empty and is refused below.
    if (token.startsWith(u"0x", Qt::CaseInsensitive))
        token = token.sliced(2);
    if (token.isEmpty() || token.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < token.size(); i += 2) {
        const int high = HexDigitValue(token[i]);
        const int low = HexDigitValue(token[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // A token that fails later leaves its earlier bytes here; the caller then throws and drops
        // the array.
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

} // namespace

QByteArray BytesFromHexText(const QString& text)
{
    QByteArray bytes;
    // A byte takes at least two characters, so the array never outgrows this.
    bytes.reserve(text.size() / 2);
    int number = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !IsSeparator(text[i]))
            ++i;
        const QStringView token = QStringView(text).sliced(start, i - start);
        // Counts tokens, not separators: in ",,01 zz" the error names item 2.
        ++number;
        if (!AppendToken(token, bytes))
            throw EConvertError(QStringLiteral("'%1' 不是有效的十六进制数（第 %2 项）")
                                    .arg(token, QString::number(number))
                                    .toStdString());
    }
    return bytes;
}
