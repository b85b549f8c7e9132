#pragma once
#include <QChar>

// Which letters a hexadecimal digit may be: the hex form writes upper-case
// ones only; typed text may have either case.
enum class HexLetters { EitherCase, UpperCase };

// The value of one hexadecimal digit, or -1 for any other character.
inline int HexDigitValue(QChar c, HexLetters letters = HexLetters::EitherCase)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (letters == HexLetters::EitherCase && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}
