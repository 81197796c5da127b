// The desktop session's record, shared by the SDL and GTK sources.
#pragma once

#include "platform/platform.h"

#include <SDL.h>

#include <cstdint>
#include <string>

// The name text is drawn into this scratch bitmap before it is presented:
// room for 128 characters of 8 x 16 pixels.
constexpr int kTextScratchChars = 128;
constexpr int kGlyphWidth = 8, kGlyphHeight = 16;

struct Desktop {
    SDL_Window* window = nullptr;
    int clientWidth = 0, clientHeight = 0;
    int screenWidth = 0, screenHeight = 0;
    bool gtkStarted = false;
    bool gtkUnavailable = false;
    uint32_t textScratch[kTextScratchChars * kGlyphWidth * kGlyphHeight] = {};
};

// Copies a 32-bit 0x00RRGGBB bitmap into the window surface at (x, y),
// clipped to the client area, and shows that rectangle.
void CopyToWindow(Desktop& desktop, const uint32_t* pixels, int width, int height, int stride, int x, int y);
// Shows the whole window surface again (after an expose, a dialog or a message box).
void RefreshWindow(Desktop& desktop);

struct _GtkDialog;

// gtk_dialog_run, with the main window's last picture presented again
// whenever part of it is uncovered while the dialog runs (the main loop,
// which would do it, waits for the dialog). Every other event stays queued.
int RunDialogKeepingView(Desktop& desktop, _GtkDialog* dialog);

// The Pictures folder of xdg-user-dirs as GLib reads it, or null.
const char* UserPicturesFolder();

// Starts GTK once; false (said once on stderr) when it cannot open the display.
bool StartGtk(Desktop& desktop);

// The GTK 3 open-file dialog behind Platform::OpenFileDialog. A choice too
// long for `path` is no choice; it is left in `refused`.
// `filter` is shown first and is the one last shown on return.
bool ShowOpenFileDialog(Desktop& desktop, const FileFilter* filters, int count, int& filter, char* path,
                        std::string& refused);
// The GTK 3 save-file dialog behind Platform::SaveFileDialog, likewise.
bool ShowSaveFileDialog(Desktop& desktop, char* path, std::string& refused);

// A GTK message dialog with the error icon, captioned "Error", one OK
// button, modal and (with `owned`) kept above the main window. False when
// GTK cannot open the display; nothing was shown then.
// `detail` (or null) is the box's second line, under the text.
bool ShowGtkError(Desktop& desktop, const char* text, const char* detail, bool owned);

// A modal GTK window showing `text` in a fixed-pitch font, with a Close
// button. False when GTK cannot open the display.
bool ShowGtkText(Desktop& desktop, const char* caption, const char* text);
