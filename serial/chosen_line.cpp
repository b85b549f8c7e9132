/*
 * Translates the operator's words into the port's settings, one setter after another. On an open
 * port a setter whose value changes applies the whole set again, parity's excepted.
 */
#include "serial/chosen_line.h"

#include <QStringList>

#include <algorithm>

#include "serial/comm.h"

void ApplyChosenLine(TComm& port, const ChosenLine& line)
{
    // The enumerators count from 0 for five bits, so 8 gives 3, which is _8.
    port.SetByteSize(TByteSize(line.dataBits - 5));
    static const QStringList parities = {QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even"),
                                         QStringLiteral("mark"), QStringLiteral("space")};
    // The list must keep TParity's order. An unknown name has index -1, which max lifts to 0,
    // None.
    const auto parity = TParity(std::max<qsizetype>(0, parities.indexOf(line.parity)));
    // The port only stores its parity; an open port takes it with the
    // settings applied next, or now when nothing else changes.
    const bool parityChanged = port.Parity() != parity;
    port.SetParity(parity);
    port.SetStopBits(line.stopBits == u"2" ? TStopBits::_2 : line.stopBits == u"1.5" ? TStopBits::_1_5 : TStopBits::_1);
    port.SetOutx_CtsFlow(line.flow == u"rtscts");
    port.SetOutx_XonXoffFlow(line.flow == u"xonxoff");
    port.SetInx_XonXoffFlow(line.flow == u"xonxoff");
    port.SetDtrControl(line.dtr ? TDtrControl::DtrEnable : TDtrControl::DtrDisable);
    port.SetRtsControl(line.flow == u"rtscts" ? TRtsControl::RtsHandshake
                           : line.rts         ? TRtsControl::RtsEnable
                                              : TRtsControl::RtsDisable);
    if (parityChanged)
        port.ApplySettings();
}
