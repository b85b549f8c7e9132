#pragma once
// A hundred reply rules of every kind, none of which matches the benchmarks'
// streams, on frames ending at CR LF (`lines`) or at the idle gap: each frame
// is tried against every rule.
#include <vector>

#include "automation/automation_lists.h"

std::vector<ReplyRule> HundredRules(bool lines);
