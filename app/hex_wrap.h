#pragma once
// Where a receive box breaks the lines of hex form, worked out from the widths
// of the hex pairs in the box's font rather than by laying the text out. Laying
// text out is the dearest part of showing a fast stream; this way the box lays
// out only what comes into view.

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>

#include <array>

class HexWrap {
public:
    // `lineWidth`: the width a line of the box may take, in pixels.
    HexWrap(const QFont& font, qreal lineWidth);

    const QFont& Font() const { return font_; }
    qreal LineWidth() const { return lineWidth_; }
    qreal Blank() const { return blank_; }

    // One more pair "XX " on a line that holds `used` pixels of text, its
    // trailing blank not counted (0: the line is empty). Returns whether the
    // pair starts a new line, and sets `used` to what its line then holds.
    bool Add(QChar high, QChar low, qreal& used);

private:
    struct Width {
        qreal advance = -1; // negative until measured
        qreal reach = 0;    // the advance, and what the last glyph draws past it
    };
    const Width& Pair(QChar high, QChar low);

    QFont font_;
    QFontMetricsF metrics_;
    qreal lineWidth_;
    qreal blank_;
    std::array<Width, 256> pairs_; // by the byte a pair stands for
};

// Whether the text is hex form only: pairs of upper-case hex digits, each
// followed by a blank.
bool IsHexForm(QStringView text);
