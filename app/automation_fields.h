#pragma once
// What the automation panel and its editors share: the words for the keys
// automation.json holds (channels, sides and kinds of match), each also as a
// drop-down list whose items carry their key as data; the editors' red error
// line and their OK and Cancel.
#include <QJsonObject>
#include <QString>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

// "any", "serial", "tcp-client", "tcp-server", "udp": "任意", "串口",
// "TCP Client", "TCP Server", "UDP"; another key as it stands.
QString ChannelCaption(const QString& channel);
QComboBox* ChannelBox(QWidget* parent);

// "serial", "network": "串口", "网络".
QString SideCaption(const QString& side);
QComboBox* SideBox(QWidget* parent);

// FrameMatch::Kinds(), in the order they come: "等于", "包含" …
QString MatchKindCaption(const QString& kind);
QComboBox* MatchKindBox(QWidget* parent);
// A match in words: 包含 “OK”.
QString MatchCaption(const QJsonObject& match);

// Selects the item whose key is `key`; a key the list lacks is added first,
// so that nothing read from the file is lost.
void SelectKey(QComboBox* box, const QString& key);
QString ChosenKey(const QComboBox* box);

// Why what an editor holds cannot be used, in red; empty and hidden when it can.
QLabel* ErrorLabel();
void ShowError(QLabel* label, const QString& error);
// OK and Cancel, which accept and reject the dialog.
QDialogButtonBox* OkAndCancel(QDialog* dialog);
