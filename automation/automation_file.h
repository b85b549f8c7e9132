#pragma once
// automation.json: the reply rules, saved commands and sequences, in a form
// people write and share by hand:
//   {"rules": [{"name": "register read", "channel": "serial", "on": true,
//               "match": {"hex": "01 03 00 00 00 02 ?? ??"},
//               "reply": {"hex": "01 03 04 00 2A 00 2B {crc16-modbus}"}, "delay_ms": 0,
//               "frame": {"delimiter": ">"} or {"delimiter_hex": "0D 0A"} or {"gap_ms": 20}}],
//    "commands": [{"name": "version", "side": "serial", "text": "AT+VER?", "line_ending": "crlf",
//                  "checksum": "crc16-modbus", "escapes": false}]  ("hex" instead of "text"),
//    "sequences": [{"name": "boot", "side": "serial", "steps": [
//        {"command": "version"}, {"wait_ms": 200}, {"until": {"contains": "OK"}, "timeout_ms": 1000}]}]}
#include <QByteArray>
#include <QString>

#include "automation/automation_lists.h"
#include "base/result.h"

// The lists a JSON text holds, or why it is damaged (`error` set).
AutomationLists AutomationFromJson(const QByteArray& json, QString* error);
QByteArray AutomationToJson(const AutomationLists& lists);

// $XDG_CONFIG_HOME/tcpcom/automation.json
QString AutomationPath();

struct LoadedAutomation {
    AutomationLists lists;
    // Said once when the file was damaged: it is kept as FILE.bad (or
    // FILE.bad.2 …) and the program starts with empty lists.
    QString notice;
};
// No file: empty lists, no notice.
LoadedAutomation LoadAutomation(const QString& path);
// Writes the whole file at once; a failure leaves the old file as it was.
Result SaveAutomation(const QString& path, const AutomationLists& lists);
