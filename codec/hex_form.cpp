/*
 * Fills a string sized beforehand with two digits and a blank per byte.
 */
#include "codec/hex_form.h"

QString HexForm(QByteArrayView bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString text(bytes.size() * 3, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) {
        // A signed char 0xFF shifted right would give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
        *out++ = u' ';
    }
    return text;
}
