#pragma once
// The encodings a command's texts may be in: what goes out, what --until
// looks for, and how received frames are shown.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

struct TextEncoding {
    QByteArray (*encode)(QStringView text); // every character as it stands, a line break as LF
    QString (*decode)(QByteArrayView bytes);
};

// "gb2312" (also "gbk", "cp936": the window's code page) or "utf-8" ("utf8"),
// in any case; none for another name.
std::optional<TextEncoding> TextEncodingNamed(QStringView name);
