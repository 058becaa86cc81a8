// `expdata report`: one HTML page of a study, for a browser and for print. The page is
// whole in one file: its styles and figures (SVG) inline, no script, and a content
// security policy that forbids every request, so it opens the same from a USB stick
// on a machine without a network. Its sections: the study (tasks, design, subjects and
// runs, the files read and the messages about those left out, recorded or simulated,
// the kit's version and the command), data quality (a row a subject, see
// report_quality.hpp), the effects (the rows of `effects --summary`, whatever columns
// they have, each figure beside its effects), RT and errors by distance (the rows of
// `effects --by-distance`), the methods paragraph of `expdata methods` (its Markdown
// rendered by cmark-gfm, and the Markdown itself), and how to go on in R.
// The numbers and texts are those the summary's and the methods' own code write; every
// name or path that comes from a file is escaped.
#pragma once
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/effects_report.hpp"
#include "expdata/manifest.hpp"
#include "expdata/methods.hpp"
#include "expdata/report_quality.hpp"

namespace expdata {

// A file the study read.
struct ReportFile {
  std::string file, subject, task, run;
  int trials = 0;
};

// What the page says beside the effects, the quality and the methods.
struct ReportFacts {
  std::vector<std::string> command;   // the words of the command that made it
  std::vector<std::string> operands;  // the inputs as given, for the commands to go on
  std::vector<ReportFile> files;
  std::vector<std::string> messages;  // what the reader said about lines and files left out
  std::vector<Manifest> manifests;
  ReportOptions options;  // the summary's, as `effects` takes them
};

// The methods' Markdown as HTML, raw HTML in it left out (cmark-gfm's safe mode).
std::string markdown_html(const std::string& markdown);
// The summary's tables on the page: a task's RT effects, and apart its error effects
// and speed-accuracy line (is_error_row), each under its own id.
bool is_error_row(const std::string& effect);
std::string summary_table_id(const std::string& task, bool errors);

// A command's words as a shell line, each quoted where it must be.
std::string shell_line(const std::vector<std::string>& words);

std::string report_html(const ReportFacts& facts, const StudyEffects& effects, const StudyQuality& quality,
                        const MethodsFacts& methods);

}  // namespace expdata
