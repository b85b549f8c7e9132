#pragma once
// tcpcom send TARGET [DATA]: sends DATA, a file or standard input through the
// target, as text in GB2312 or as hex, with the send boxes' line ending,
// escapes and checksum; then, when asked, prints what comes back for a while
// or until an awaited reply arrives.
// Status: 0 done, 1 the target could not be opened or the send failed,
// 2 a usage error, 3 the awaited reply did not come in time.
#include <QIODevice>
#include <QStringList>

// `arguments` are those after "send".
int RunSend(const QStringList& arguments, QIODevice& input, QIODevice& output, QIODevice& errors);
