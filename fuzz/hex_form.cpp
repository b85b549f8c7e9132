// The hex form of received bytes and where a receive box breaks its lines:
// three characters a byte that read back as the bytes, and line starts that
// keep each line within the box's width, as the box's own text layout has them.
#include <fuzzer/FuzzedDataProvider.h>

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "codec/hex_form.h"
#include "app/hex_wrap.h"
#include "fuzz/require.h"

namespace {

// The window's font, and a proportional and a fixed-pitch one in points.
QList<QFont> Fonts()
{
    QFont window;
    window.setFamilies({QStringLiteral("WenQuanYi Zen Hei")});
    window.setPixelSize(12);
    QFont sans(QStringLiteral("DejaVu Sans"), 11);
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 9);
    return {window, sans, mono};
}

// One wrap for each font and width: measuring the pairs takes most of the time.
HexWrap& Wrap(int font, int quarterPixels)
{
    static const QList<QFont> fonts = Fonts();
    static std::map<std::pair<int, int>, HexWrap> wraps;
    return wraps.try_emplace(std::pair(font, quarterPixels), fonts[font], quarterPixels / 4.0).first->second;
}

// Where the text layout that a box uses starts the lines of the text.
QList<qsizetype> LaidOutLineStarts(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

void CheckHexForm(const QByteArray& bytes, const QString& hex)
{
    Require(hex.size() == 3 * bytes.size(), "three characters a byte");
    Require(IsHexForm(hex), "hex form is hex form");
    Require(QByteArray::fromHex(hex.toLatin1()) == bytes, "hex form reads back as the bytes");
}

void CheckWrap(HexWrap& wrap, const QString& hex, bool layOut)
{
    QList<qsizetype> starts;
    qreal used = 0;
    for (qsizetype at = 0; at < hex.size(); at += 3) {
        const bool emptyLine = used == 0;
        const bool newLine = wrap.Add(hex[at], hex[at + 1], used);
        Require(!(emptyLine && newLine), "the first pair of an empty line starts no new one");
        if (emptyLine || newLine)
            starts.append(at);
        Require(used > 0, "a line with a pair holds some width");
        Require(starts.last() == at || used <= wrap.LineWidth(), "only a line of one pair is wider than the box");
    }
    if (!layOut || hex.isEmpty())
        return;
    const QList<qsizetype> laidOut = LaidOutLineStarts(hex, wrap.Font(), wrap.LineWidth());
    for (const qsizetype start : laidOut)
        if (start % 3 != 0)
            return; // a pair wider than the line, which the layout breaks and the box keeps whole
    Require(starts == laidOut, "lines start where the box's layout starts them");
}

} // namespace

// Fontconfig keeps what it reads for the whole run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QGuiApplication(*argc, *argv); // for the fonts, for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Text from anywhere is hex form exactly when it reads back as itself.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    Require(IsHexForm(text) == (HexForm(QByteArray::fromHex(text.toLatin1())) == text),
            "hex form is what reads back as itself");

    FuzzedDataProvider input(data, size);
    const int font = input.ConsumeIntegralInRange(0, 2);
    const int quarterPixels = input.ConsumeIntegralInRange(0, 4095);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes = QByteArray::fromStdString(rest);
    const QString hex = HexForm(bytes);
    CheckHexForm(bytes, hex);
    // Laying text out is slow: only some inputs, always the same ones.
    CheckWrap(Wrap(font, quarterPixels), hex, qHash(bytes) % 16 == 0);
    return 0;
}
