#pragma once
// Connection strings read apart from parking/connection_string.cpp, to check
// what it makes of them. Settings "key=value" are parted by ';'; a key is
// trimmed of blanks and taken in lower case. An ODBC value is in braces when it
// starts with '{' ("}}" inside stands for '}'), its blanks kept. An OLE DB value
// may have blanks before it; it is in '"' or '\'' when it starts with one (the
// quote doubled inside stands for one), or else it is trimmed of blanks. A
// quote never closed holds the rest of the text.

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

enum class Form { Odbc, OleDb };

struct KeyValue {
    QString key;
    QString value;
};

struct KeyValues {
    QList<KeyValue> settings;
    // No part without '=' other than blanks, no quote left open, nothing
    // between a closing quote and the ';' after it.
    bool clean = true;

    // The value of the last setting with one of the keys.
    std::optional<QString> Last(std::initializer_list<QStringView> keys) const;
};

KeyValues ReadKeyValues(QStringView text, Form form);
