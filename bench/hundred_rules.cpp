/*
 * One loop builds the rules: the last digit of the index picks the kind of match, and the index
 * within the pattern keeps all patterns different.
 */
#include "bench/hundred_rules.h"

std::vector<ReplyRule> HundredRules(bool lines)
{
    std::vector<ReplyRule> rules;
    for (int i = 0; i < 100; ++i) {
        ReplyRule rule;
        rule.name = QStringLiteral("rule %1").arg(i);
        const QString n = QString::number(i);
        switch (i % 10) {
        case 0:
            rule.match = {{"regex", QStringLiteral("^CMD%1 (\\d+)$").arg(n)}};
            break;
        case 1:
            rule.match = {{"hex", QStringLiteral("01 03 %1 ?? ?? ??").arg(i, 2, 16, QChar(u'0'))}};
            break;
        case 2:
            rule.match = {{"contains", QStringLiteral("ERROR %1").arg(n)}};
            break;
        case 3:
            rule.match = {{"suffix", QStringLiteral("#%1").arg(n)}};
            break;
        case 4:
        case 5:
            rule.match = {{"prefix", QStringLiteral("AT+C%1").arg(n)}};
            break;
        // Last digits 6 to 9 land here, so forty of the hundred rules are exact.
        default:
            rule.match = {{"exact", QStringLiteral("GET %1").arg(n)}};
            break;
        }
        rule.reply = QStringLiteral("OK $0");
        if (lines)
            rule.frame.delimiter = "\r\n";
        rules.push_back(rule);
    }
    return rules;
}
