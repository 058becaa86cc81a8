// The exit statuses of the kit's programs, each with what it tells. A program's main
// returns one of these; tests and scripts compare against them by name. Where one
// number tells several things (the man pages list them under it), each has a name of
// its own: a status is returned by the name of what happened.
#pragma once

namespace kit {

constexpr int kExitOk = 0;  // every program: done (or the usage / --help text shown)

// bradok, and bradok-sim, which runs it and returns its status.
constexpr int kExitFileFailed = 1;     // pattern file missing, or the results file not created / written
constexpr int kExitNoDisplay = 1;      // the host could not open its display
constexpr int kExitStopped = 2;        // the run was ended from outside (window closed, Ctrl+C)
constexpr int kExitHaltForever = 97;   // HLT with the interrupt flag clear: nothing can wake it
constexpr int kExitTimeLimit = 98;     // headless: the machine time limit was reached
constexpr int kExitIdle = 99;          // headless: waiting, and nothing more can come
constexpr int kExitSimUsage = 2;       // bradok-sim: the command line could not be read (also an
                                       // option bradok would refuse)
constexpr int kExitSimPatternLinesJoined = 2;  // bradok-sim: the pattern file's lines end in CR
                                               // alone, which bradok would run together
constexpr int kExitSimNotSetUp = 2;    // bradok-sim: a single run could not be set up (--out or
                                       // --snapshots not made or not entered, no short enough
                                       // name of the pattern file from --out)
constexpr int kExitSimNoResults = 2;   // bradok-sim: bradok ended with 0 and wrote no results file
constexpr int kExitSnapshotsFailed = 3;  // bradok-sim --snapshots: the run complete, a picture not written
constexpr int kExitStudyFailed = 1;    // bradok-sim --subjects: a subject failed (named on stderr)
constexpr int kExitStudyNotStarted = 2;  // bradok-sim --subjects: its directory or workers could not be made
constexpr int kExitSimOutputLost = 4;  // bradok-sim: its standard output could not be written
constexpr int kExitSimOutputIsInput = 2;  // bradok-sim --power: --tsv or --figure is an input
                                          // (the --settings or pattern file): nothing run

// telvar (each with one line on standard error naming what failed).
constexpr int kExitNoConfig = 1;       // no configuration file, or it could not be read
constexpr int kExitNoDirectory = 2;    // the configuration file has no directory line
constexpr int kExitResultsUnread = 3;  // a listed results file cannot be opened or read
constexpr int kExitReportUnwritten = 4;  // the report could not be written (one line on stderr)

// expdata: telvar's 1 to 3 (kExitNoConfig, kExitNoDirectory, kExitResultsUnread), each
// with one line on standard error, and its own:
constexpr int kExitConfigLinesJoined = 1;  // lines of the configuration file end in CR alone
constexpr int kExitExpdataUsage = 2;     // the command line could not be read (beside telvar's 2)
constexpr int kExitOutputIsInput = 2;    // an output is one of the inputs: nothing written
constexpr int kExitManifestMalformed = 3;  // a study folder's simulation.json cannot be read as one
constexpr int kExitOutputUnwritten = 4;  // an output could not be written
constexpr int kExitOutdirNotOurs = 4;    // bids: OUTDIR exists and is not a dataset expdata wrote

// make_patterns.
constexpr int kExitPatternsUsage = 2;   // the command line could not be read
constexpr int kExitPatternsNoFont = 1;  // the font could not be used at the height asked
constexpr int kExitPatternsUnwritten = 1;  // the pattern file or the preview could not be written
constexpr int kExitPatternsOutputLost = 4;  // the help or version could not be written
constexpr int kExitPatternsOutputIsInput = 2;  // the pattern file or the preview is the font: nothing written

}  // namespace kit
