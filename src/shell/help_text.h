// What the 34 buttons and the other keys do, in plain words: printed by
// --help, shown by F10 and carried by the README.
#pragma once

#include <string>

constexpr char kHelpCaption[] = "Quarvel help";

struct ButtonHelp {
    const char* label;      // as the panel shows it, trailing blanks dropped
    const char* keys;       // the keys that press it, or how else it is pressed
    const char* states;     // the value names it cycles through, or how many states it has
    const char* does;       // what a press does
};

// The 34 rows in panel order (the left column, then the middle, then the right).
extern const ButtonHelp kButtonHelp[34];

// The command-line usage (first line "usage: quarvel ...").
std::string UsageText();

// The button table as fixed-pitch text, one row per line under a header,
// followed by the keys that press no button.
std::string ButtonHelpText();

// The same table in Markdown, as the README carries it.
std::string ButtonHelpMarkdown();
