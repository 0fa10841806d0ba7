// lumiquad-cli: the program's sensor operations without a screen.
// Every command opens the link, identifies the sensor and then runs the very
// session and file operations that the panel's buttons run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lq::cli {

// The whole tool: parses the arguments, runs the command, returns the exit
// status. Results go to `out`, messages to `err`.
int Main(int argc, const char* const* argv, FILE* out, FILE* err);

class SensorTool;
struct Options;
// Reads o.file into `tool` for send or verify (of one sensor or a fleet). A
// file in which items took their fallback is refused for send (EXIT_REFUSED,
// the items listed on `err`) unless o.force; verify lists them and goes on.
// `fallbacks`, when given, receives those items.
int LoadCommandFile(SensorTool& tool, const Options& o, FILE* err,
                    std::vector<std::string>* fallbacks = nullptr);

}  // namespace lq::cli
