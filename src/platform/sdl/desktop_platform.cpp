// The Platform record of the desktop: memory, dialogs, error boxes,
// presentation, the name text, the clock and sleep.
#include "platform/bitmap_text.h"
#include "platform/pages.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/desktop_internal.h"

#include <cstdio>
#include <string>
#include <cstring>
#include <x86intrin.h>

namespace {

// The name strip's text: black on white, as text is written by default.
constexpr uint32_t kTextInk = 0x00000000;
constexpr uint32_t kTextPaper = 0x00FFFFFF;

// The cast is unchecked, so context must be the Desktop address that MakeDesktopPlatform stored in
// the record.
Desktop& Of(void* context) { return *static_cast<Desktop*>(context); }

void* DesktopReservePages(void*, size_t bytes) { return ReserveZeroedPages(bytes); }
void DesktopReleasePages(void*, void* block) { ReleaseZeroedPages(block); }

void DesktopShowError(void* context, const char* text, const char* detail, MessageOwner owner);

bool DesktopOpenFileDialog(void* context, const FileFilter* filters, int count, int* filter, char* path)
{
    Desktop& d = Of(context);
    std::string refused;
    const bool chosen = ShowOpenFileDialog(d, filters, count, *filter, path, refused);
    RefreshWindow(d);
    if (!refused.empty())
        DesktopShowError(context, PathTooLongText(refused.c_str(), false).c_str(), nullptr, MessageOwner::MainWindow);
    return chosen;
}

bool DesktopSaveFileDialog(void* context, char* path)
{
    Desktop& d = Of(context);
    std::string refused;
    const bool chosen = ShowSaveFileDialog(d, path, refused);
    RefreshWindow(d);
    if (!refused.empty())
        DesktopShowError(context, PathTooLongText(refused.c_str(), true).c_str(), nullptr, MessageOwner::MainWindow);
    return chosen;
}

// GTK's message dialog; SDL's own box only where GTK cannot open the display.
void DesktopShowError(void* context, const char* text, const char* detail, MessageOwner owner)
{
    Desktop& d = Of(context);
    const bool owned = owner == MessageOwner::MainWindow;
    // What happened goes to stderr too: a box is gone once closed.
    if (detail)
        std::fprintf(stderr, "quarvel: %s\n", detail);
    if (!ShowGtkError(d, text, detail, owned)) {
        SDL_Window* parent = owned ? d.window : nullptr;
        const std::string both = detail ? std::string(text) + "\n" + detail : std::string(text);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", both.c_str(), parent) != 0)
            std::fprintf(stderr, "quarvel: %s\n", text);
    }
    RefreshWindow(d);
}

void DesktopSetTitle(void* context, const char* title)
{
    Desktop& d = Of(context);
    // A title set before OpenMainWindow has created the window is dropped, not kept for later.
    if (d.window)
        SDL_SetWindowTitle(d.window, title);
}

void DesktopShowText(void* context, const char* caption, const char* text)
{
    Desktop& d = Of(context);
    if (!ShowGtkText(d, caption, text))
        std::fputs(text, stdout);
    RefreshWindow(d);
}

void DesktopPresent(void* context, BitmapView b, int x, int y)
{
    CopyToWindow(Of(context), b.pixels, b.width, b.height, b.stride, x, y);
}

// Fixed-pitch opaque text: every character cell is painted, so a short text
// fully covers a longer one printed before it.
void DesktopDrawText(void* context, int x, int y, const char* text, int length)
{
    Desktop& d = Of(context);
    if (length <= 0)
        return;
    // Longer text is cut to what textScratch can hold: 200 characters become 128, which is 1024
    // pixels per row.
    if (length > kTextScratchChars)
        length = kTextScratchChars;
    // Rows are packed at the text's own width, which also serves as the stride below: 5 characters
    // give rows of 40 pixels and 640 pixels to clear.
    const int width = length * kGlyphWidth;
    for (int i = 0; i < width * kGlyphHeight; ++i)
        d.textScratch[i] = kTextPaper;
    // Drawing one character at a time fixes each to its own cell and reads only length bytes, so
    // text needs no terminator. A zero byte leaves a blank cell and does not end the text.
    char one[2] = {0, 0};
    for (int c = 0; c < length; ++c) {
        one[0] = text[c];
        if (one[0] != 0)
            DrawBitmapText(d.textScratch, width, kGlyphHeight, c * kGlyphWidth, 0, one, kTextInk);
    }
    CopyToWindow(d, d.textScratch, width, kGlyphHeight, width, x, y);
}

void DesktopInvalidate(void* context) { RefreshWindow(Of(context)); }

uint64_t DesktopReadTimeStamp(void*) { return __rdtsc(); }

void DesktopSleep(void*, int milliseconds)
{
    // A negative value cast to Uint32 would wait for weeks: -1 becomes 4294967295 ms.
    if (milliseconds > 0)
        SDL_Delay(Uint32(milliseconds));
}

} // namespace

Platform MakeDesktopPlatform(Desktop& desktop)
{
    Platform p;
    p.context = &desktop;
    p.ReservePages = DesktopReservePages;
    p.ReleasePages = DesktopReleasePages;
    p.OpenFileDialog = DesktopOpenFileDialog;
    p.SaveFileDialog = DesktopSaveFileDialog;
    p.ShowError = DesktopShowError;
    p.Present = DesktopPresent;
    p.DrawText = DesktopDrawText;
    p.Invalidate = DesktopInvalidate;
    p.ReadTimeStamp = DesktopReadTimeStamp;
    p.SleepMilliseconds = DesktopSleep;
    p.SetTitle = DesktopSetTitle;
    p.ShowText = DesktopShowText;
    p.PicturesFolder = [](void*) { return UserPicturesFolder(); };
    return p;
}
