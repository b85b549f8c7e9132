#pragma once
// The bytes a saved command sends, as its side's send box would send its
// text with the command's options.
#include <QByteArray>

#include "automation/automation_lists.h"

// Raises EConvertError for a text that does not convert or a checksum name
// that names none.
QByteArray SavedCommandBytes(const SavedCommand& command);
