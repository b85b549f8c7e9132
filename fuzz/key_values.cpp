/*
 * Splits a connection string into settings in one pass from left to right, keeping repeated keys
 * in the order they came. A malformed part does not stop the pass but clears the clean flag, which
 * is never set again. Lookups then walk the collected list from its end, so a later setting
 * overrides an earlier one.
 */
#include "fuzz/key_values.h"

// Position in the text decides, not the order of keys; the match is exact, so keys must be given
// in lower case.
std::optional<QString> KeyValues::Last(std::initializer_list<QStringView> keys) const
{
    for (qsizetype i = settings.size() - 1; i >= 0; --i)
        for (QStringView key : keys)
            if (settings[i].key == key)
                return settings[i].value;
    return std::nullopt;
}

KeyValues ReadKeyValues(QStringView text, Form form)
{
    KeyValues read;
    const qsizetype n = text.size();
    const auto partEnd = [&](qsizetype from) {
        while (from < n && text[from] != u';')
            ++from;
        return from;
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype equals = i;
        while (equals < n && text[equals] != u'=' && text[equals] != u';')
            ++equals;
        if (equals == n || text[equals] == u';') {
            read.clean = read.clean && text.sliced(i, equals - i).trimmed().isEmpty();
            i = equals + 1;
            continue;
        }
        KeyValue setting{text.sliced(i, equals - i).trimmed().toString().toLower(), {}};
        i = equals + 1;
        if (form == Form::OleDb)
            while (i < n && text[i].isSpace())
                ++i;
        // With nothing after '=', the null QChar matches no quote and the value stays empty.
        const QChar first = i < n ? text[i] : QChar();
        const bool quoted = form == Form::Odbc ? first == u'{' : first == u'"' || first == u'\'';
        if (quoted) {
            const QChar close = form == Form::Odbc ? QChar(u'}') : first;
            bool closed = false;
            // The loop's ++i also runs after the closing quote, leaving i just past it: ODBC
            // "{a;}}b}" gives "a;}b".
            for (++i; i < n && !closed; ++i) {
                if (text[i] != close) {
                    setting.value += text[i];
                } else if (i + 1 < n && text[i + 1] == close) {
                    setting.value += close;
                    ++i;
                } else {
                    closed = true;
                }
            }
            // Anything before the next ';' is dropped from the value.
            const qsizetype end = partEnd(i);
            read.clean = read.clean && closed && end == i;
            i = end + 1;
        } else {
            const qsizetype end = partEnd(i);
            setting.value = text.sliced(i, end - i).toString();
            if (form == Form::OleDb)
                setting.value = setting.value.trimmed();
            i = end + 1;
        }
        read.settings.append(setting);
    }
    return read;
}
