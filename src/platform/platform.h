// The operations the program needs from the machine, as one record of calls.
//
// Everything outside platform/ reaches the window, the dialogs, the message
// boxes, page memory and the clock only through a Platform. The desktop
// program fills it with SDL2/GTK 3 calls (platform/sdl/), the tests and the
// headless renderer with a scripted implementation (platform_scripted.h).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

// The dialogs' path buffers hold any path the system accepts.
constexpr int kPathBufferSize = PATH_MAX;

// The error box for a dialog's choice too long for the buffers: "Cannot open
// <path>: the path is longer than 4095 bytes." (`save`: "Cannot save ...").
std::string PathTooLongText(const char* path, bool save);

// One entry of an open-file dialog's filter list, e.g. {"3ds objects (*.3ds)", "*.3ds"}.
struct FileFilter {
    const char* name;
    const char* pattern;
};

// Whose child a message box is: the main window, or none.
enum class MessageOwner : uint8_t { None, MainWindow };

// One command, one message: while a command runs (a CommandScope is open,
// nested freely) a text it has already shown is not shown again, so lasting
// shortage gives one "Memory fail." rather than one per array. Outside a
// command every text is shown. Plain data: noting a text allocates nothing.
struct MessageGate {
    static constexpr int kRemembered = 8;
    int depth = 0;
    int count = 0;
    uint64_t shown[kRemembered] = {};   // hashes of the texts shown in this command
};

// True when `text` is to be shown (and is then remembered for the command).
bool NoteMessage(MessageGate& gate, const char* text);

// A 32-bit top-down bitmap to copy 1:1 into the window's client area.
struct BitmapView {
    const uint32_t* pixels;
    int width;
    int height;
    int stride;     // pixels per row
};

struct Platform {
    void* context = nullptr;
    MessageGate gate;

    // Zero-filled memory starting on a 4096-byte boundary, in whole pages.
    // Returns nullptr when it cannot be had.
    void* (*ReservePages)(void* context, size_t bytes) = nullptr;
    void (*ReleasePages)(void* context, void* block) = nullptr;

    // Modal open-file dialog. `path` holds the previous choice on entry and the
    // chosen file on return (zero-terminated, at most kPathBufferSize bytes).
    // Returns false when the user cancels, or when the choice is too long for
    // the buffer (then the dialog has shown PathTooLongText). `filter` holds
    // the index of the filter to show on entry and of the one last shown on
    // return, so the next dialog keeps it.
    bool (*OpenFileDialog)(void* context, const FileFilter* filters, int filterCount, int* filter,
                           char* path) = nullptr;

    // Modal save-file dialog. `path` holds the previous choice on entry (empty:
    // start in the working folder) and the chosen name on return, at most
    // kPathBufferSize bytes with the zero. Returns false when the user cancels
    // or the choice is too long (shown as for the open-file dialog).
    bool (*SaveFileDialog)(void* context, char* path) = nullptr;

    // Modal error box with the error icon, the default caption and an OK button.
    // `detail` (null for none) says what happened, beside the message's own
    // text: a second line of the box, and a line on stderr.
    void (*ShowError)(void* context, const char* text, const char* detail, MessageOwner owner) = nullptr;

    // Copies a bitmap to the client area with its top-left corner at (x, y).
    void (*Present)(void* context, BitmapView bitmap, int x, int y) = nullptr;

    // Prints `length` characters at client position (x, y), opaque, fixed pitch.
    void (*DrawText)(void* context, int x, int y, const char* text, int length) = nullptr;

    // Asks for the whole window to be redrawn.
    void (*Invalidate)(void* context) = nullptr;

    // The processor's time-stamp counter.
    uint64_t (*ReadTimeStamp)(void* context) = nullptr;

    void (*SleepMilliseconds)(void* context, int milliseconds) = nullptr;

    // Sets the main window's title (UTF-8). May be left empty: no window.
    void (*SetTitle)(void* context, const char* title) = nullptr;

    // Modal window showing a fixed-pitch text under `caption`, closed by the
    // user. May be left empty: the text goes nowhere.
    void (*ShowText)(void* context, const char* caption, const char* text) = nullptr;

    // The user's Pictures folder as the desktop defines it (xdg-user-dirs),
    // or null when it defines none. May be left empty: no such folder.
    const char* (*PicturesFolder)(void* context) = nullptr;
};

// Thin wrappers so callers read as plain calls.
inline void* ReservePages(Platform& p, size_t bytes) { return p.ReservePages(p.context, bytes); }
inline void ReleasePages(Platform& p, void* block)
{
    if (block)
        p.ReleasePages(p.context, block);
}
inline bool OpenFileDialog(Platform& p, const FileFilter* filters, int count, int& filter, char* path)
{
    return p.OpenFileDialog(p.context, filters, count, &filter, path);
}
inline bool SaveFileDialog(Platform& p, char* path) { return p.SaveFileDialog(p.context, path); }
inline void ShowError(Platform& p, const char* text, MessageOwner owner, const char* detail = nullptr)
{
    if (NoteMessage(p.gate, text))
        p.ShowError(p.context, text, detail, owner);
}

// Marks one command (a window message, a turn, the start-up load) for the
// MessageGate; the outermost scope begins a fresh command.
class CommandScope {
public:
    explicit CommandScope(Platform& platform) : gate_(platform.gate)
    {
        if (gate_.depth++ == 0)
            gate_.count = 0;
    }
    ~CommandScope() { --gate_.depth; }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    MessageGate& gate_;
};
inline void Present(Platform& p, BitmapView bitmap, int x, int y) { p.Present(p.context, bitmap, x, y); }
inline void DrawText(Platform& p, int x, int y, const char* text, int length)
{
    p.DrawText(p.context, x, y, text, length);
}
inline void Invalidate(Platform& p) { p.Invalidate(p.context); }
inline uint64_t ReadTimeStamp(Platform& p) { return p.ReadTimeStamp(p.context); }
inline void SleepMilliseconds(Platform& p, int ms) { p.SleepMilliseconds(p.context, ms); }
inline void SetTitle(Platform& p, const char* title)
{
    if (p.SetTitle)
        p.SetTitle(p.context, title);
}
inline void ShowText(Platform& p, const char* caption, const char* text)
{
    if (p.ShowText)
        p.ShowText(p.context, caption, text);
}

// The texts of the program's message boxes.
inline constexpr const char kMemoryFailText[] = "Memory fail.";
inline constexpr const char kObjectReadErrorText[] = "Not an 3d object file or read error.";
inline constexpr const char kRawReadErrorText[] = "Not an RAW 512X512 file or read error.";
// A tool that works on faces, asked of a point object.
inline constexpr const char kNeedsFacesText[] = "The object is points only: this needs faces.";
inline const char* PicturesFolder(Platform& p) { return p.PicturesFolder ? p.PicturesFolder(p.context) : nullptr; }
