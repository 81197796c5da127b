// A Platform for programs that draw without a window: memory from the
// runtime, no dialogs (they cancel), messages kept for the caller to report,
// and a fixed time-stamp counter so the random start-up tables follow a seed.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct HeadlessPlatform {
    std::vector<std::string> messages;      // the message boxes' texts (a second line: what happened), in order
    uint64_t timeStamp = 0;                 // every read of the counter returns this
};

// A Platform whose calls go to `headless` (which must outlive it).
Platform MakeHeadlessPlatform(HeadlessPlatform& headless);
