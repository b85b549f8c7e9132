#pragma once
#include <QString>

#include <cstdint>
#include <optional>

// A strict dotted IPv4 address ("a.b.c.d", each 0..255) in host byte order;
// nothing for any other text.
std::optional<uint32_t> ParseDottedIPv4(const QString& text);

// The local address a UDP binding names. Its four dot-separated parts are
// converted as integers (the last part takes the rest of the text), so a text
// that is not dotted decimal raises EConvertError for the first bad part;
// nothing when a part lies outside 0..255.
std::optional<uint32_t> BindingAddress(const QString& text);
