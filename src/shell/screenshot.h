// Print and Ctrl+P: the view as it is shown, saved as a PNG file.
#pragma once

#include <ctime>
#include <string>

struct Program;

// "quarvel-YYYYMMDD-HHMMSS.png" for the given local time.
std::string ScreenshotName(const std::tm& local);

// The folder when it is given and names a writable folder, else the current
// folder (returned as "").
std::string ScreenshotFolder(const char* pictures);

// Where screenshots go: the user's Pictures folder as the desktop defines it
// (xdg-user-dirs), else $XDG_PICTURES_DIR, when either names a writable
// folder; else the current folder ("").
std::string ScreenshotFolderFor(Program& program);

// Where the next screenshot goes: folder + name; a file of that name made in
// the same second gets "-2", "-3", ... before ".png" rather than being lost.
std::string ScreenshotPath(const std::string& folder, const std::tm& local);

// Writes the view's pixels to a new file there (temporary, then rename),
// prints the path on stderr and puts it in the title for a moment. False
// with the reason on stderr when nothing was written.
bool SaveScreenshot(Program& program);
