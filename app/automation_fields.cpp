/*
 * Maps the stored keys of channels, sides and kinds of match to captions and fills combo boxes
 * with them. The channel and side boxes are filled from the same tables that the caption lookup
 * reads, while the kinds of match take their order from FrameMatch. A box item shows the caption
 * and carries the key as its data, so ChosenKey hands back the key whatever the text says.
 */
#include "app/automation_fields.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>

#include <utility>

#include "automation/frame_match.h"

namespace {

using Captions = std::initializer_list<std::pair<QString, QString>>;

// An initializer_list does not own its entries; the array behind it lives as long as this
// namespace-scope constant, so the helpers can take it by reference.
const Captions kChannels = {
    {QStringLiteral("any"), QStringLiteral("任意")},
    {QStringLiteral("serial"), QStringLiteral("串口")},
    {QStringLiteral("tcp-client"), QStringLiteral("TCP Client")},
    {QStringLiteral("tcp-server"), QStringLiteral("TCP Server")},
    {QStringLiteral("udp"), QStringLiteral("UDP")},
};

const Captions kSides = {
    {QStringLiteral("serial"), QStringLiteral("串口")},
    {QStringLiteral("network"), QStringLiteral("网络")},
};

const Captions kMatchKinds = {
    {QStringLiteral("exact"), QStringLiteral("等于")},
    {QStringLiteral("contains"), QStringLiteral("包含")},
    {QStringLiteral("prefix"), QStringLiteral("开头是")},
    {QStringLiteral("suffix"), QStringLiteral("结尾是")},
    {QStringLiteral("regex"), QStringLiteral("正则表达式")},
    {QStringLiteral("hex"), QStringLiteral("字节模式（十六进制）")},
    {QStringLiteral("exact_hex"), QStringLiteral("等于（十六进制）")},
    {QStringLiteral("contains_hex"), QStringLiteral("包含（十六进制）")},
    {QStringLiteral("prefix_hex"), QStringLiteral("开头是（十六进制）")},
    {QStringLiteral("suffix_hex"), QStringLiteral("结尾是（十六进制）")},
};

QString CaptionOf(const Captions& captions, const QString& key)
{
    for (const auto& [k, caption] : captions)
        if (k == key)
            return caption;
    return key;
}

QComboBox* BoxOf(const Captions& captions, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [key, caption] : captions)
        box->addItem(caption, key);
    return box;
}

} // namespace

QString ChannelCaption(const QString& channel) { return CaptionOf(kChannels, channel); }

QComboBox* ChannelBox(QWidget* parent) { return BoxOf(kChannels, parent); }

QString SideCaption(const QString& side) { return CaptionOf(kSides, side); }

QComboBox* SideBox(QWidget* parent) { return BoxOf(kSides, parent); }

QString MatchKindCaption(const QString& kind) { return CaptionOf(kMatchKinds, kind); }

QComboBox* MatchKindBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    // Goes by FrameMatch's list rather than kMatchKinds: a kind missing from the table still gets
    // an item, with its key as the caption.
    for (const QString& kind : FrameMatch::Kinds())
        box->addItem(MatchKindCaption(kind), kind);
    return box;
}

QString MatchCaption(const QJsonObject& match)
{
    // Only the first key counts; an empty object gives an empty kind and so an empty caption.
    const QString kind = match.keys().value(0);
    // Both texts go in with one arg call, so a %1 inside the matched text stays as it is.
    return kind.isEmpty() ? QString()
                          : QStringLiteral("%1 “%2”").arg(MatchKindCaption(kind), match.value(kind).toString());
}

void SelectKey(QComboBox* box, const QString& key)
{
    if (box->findData(key) < 0)
        box->addItem(key, key);
    box->setCurrentIndex(box->findData(key));
}

QString ChosenKey(const QComboBox* box) { return box->currentData().toString(); }

QLabel* ErrorLabel()
{
    // Made without a parent: the caller's layout or widget has to take it over.
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c00000"));
    return label;
}

void ShowError(QLabel* label, const QString& error)
{
    label->setText(error);
    label->setVisible(!error.isEmpty());
}

QDialogButtonBox* OkAndCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
