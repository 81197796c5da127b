// The command line of quarvel-render: one table of options from which the
// parser and the help text are both made.
#pragma once

#include "render_job.h"

#include <string>

enum class ParseOutcome {
    Run,            // the job is complete and consistent
    Help,           // --help: print RenderUsageText() and end with 0
    Version,        // --version: print the name and version and end with 0
    UsageError,     // `error` says why; end with 2
};

// Reads argv[1..] into `job` and checks the combination of options.
ParseOutcome ParseRenderJob(int argc, char** argv, RenderJob& job, std::string& error);

// The --help text: the usage lines, every option of the table, the exit codes.
std::string RenderUsageText();
