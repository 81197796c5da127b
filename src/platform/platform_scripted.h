// A Platform without a window: answers come from a script, calls go to a log.
//
// Used by the tests (which check what was shown and asked) and by the
// headless renderer (which answers no dialog and prints errors to stderr).
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct ScriptedPlatform {
    // Dialog answers, consumed in order; an empty string or an empty queue cancels.
    std::deque<std::string> dialogAnswers;
    // The filter the user leaves shown in each open dialog, in order; none:
    // the one it opened with.
    std::deque<int> dialogFilterChoices;
    // Filter lists, shown filters and start paths the dialogs were opened
    // with, one entry per call.
    std::vector<std::vector<FileFilter>> dialogFilters;
    std::vector<int> dialogStartFilters;
    std::vector<std::string> dialogStartPaths;
    // The same for the save dialog: its answers and the paths it opened at.
    std::deque<std::string> saveDialogAnswers;
    std::vector<std::string> saveDialogStartPaths;

    // Error boxes shown, in order, and what each said beside its text ("" for nothing).
    std::vector<std::string> errors;
    std::vector<std::string> errorDetails;
    std::vector<MessageOwner> errorOwners;
    bool echoErrorsToStderr = false;

    // Page reservations: the reservation with this zero-based number fails
    // (and every later one too when failAllFromThere is set); -1 never.
    long failReservationNumber = -1;
    bool failAllFromThere = false;
    long reservationsMade = 0;
    long blocksOutstanding = 0;

    struct Presentation {
        int x, y, width, height;
    };
    std::vector<Presentation> presentations;
    std::vector<std::string> texts;
    int invalidations = 0;
    int sleptMilliseconds = 0;

    uint64_t timeStamp = 0;     // every read of the counter returns this

    std::string picturesFolder;     // what PicturesFolder answers; empty: none

    std::vector<std::string> titles;                                 // every title set, in order
    std::vector<std::pair<std::string, std::string>> textWindows;   // caption, text
};

// A Platform whose calls go to `script`.
Platform MakeScriptedPlatform(ScriptedPlatform& script);
