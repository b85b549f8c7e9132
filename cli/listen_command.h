#pragma once
// tcpcom listen TARGET: prints what arrives, a line a frame (the reply rules'
// framing: the idle gap, a datagram), with --timestamps, the peer, as text or
// --hex; --raw writes the bytes as they come. --rules FILE answers with the
// reply rules of an automation.json. Ends after --count N frames or
// --duration S. Status: 0, 1 the target could not be opened or the rules not
// read, 2 a usage error.
#include <QIODevice>
#include <QStringList>

// `arguments` are those after "listen".
int RunListen(const QStringList& arguments, QIODevice& output, QIODevice& errors);
