// bradok-sim's command line: its options, their help, and the parameters a study's
// manifest records from them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/options.hpp"
#include "sim/simulation.hpp"

namespace sim {

enum class ParseResult { kRun, kHelp, kVersion, kBad, kPatternLinesJoined };

// Reads bradok-sim's command line into *config; kBad with *error set for a bad option,
// bradok's included (an option bradok would refuse with its usage), and
// kPatternLinesJoined with *error set when the pattern file's lines end in CR alone.
ParseResult parse_sim_args(int argc, char** argv, SimConfig* config, std::string* error);
void print_sim_help(FILE* to);
// One option's lines of that help: "--name VALUE", its help in a column beside it.
void print_option_help(FILE* to, const kit::option& o);

// Every parameter that shapes the data, defaults included, by option name without the
// leading dashes: what a study's manifest records.
nlohmann::json sim_parameters(const SimConfig& config);

// The one-letter option bradok would refuse with its usage, or empty when it takes
// them all.
std::string refused_bradok_option(const std::vector<std::string>& bradok_args);

}  // namespace sim
