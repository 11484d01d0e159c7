// Traces with their folded repeats written out again.
#pragma once

#include <string>
#include <vector>

namespace oxatest {

// The trace's lines as they came, repeats that were folded written out
// again ("LINE [xN]" N times, the K lines ending with "LINE [xN/K]" N
// times), and those of them that start with prefix: for counting what a
// poll or a retry did however the trace folds it.
std::vector<std::string> Unfolded(const std::vector<std::string>& lines);
std::vector<std::string> UnfoldedTraceLines(const std::string& host, const std::string& prefix = "");

}  // namespace oxatest
