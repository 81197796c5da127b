// The desktop's window, input and session, for the program's entry only.
//
// The rest of the program reaches the machine through the Platform record;
// the entry also needs the screen size, the window itself and the input
// queue, which only it uses. No SDL or GTK type appears here.
#pragma once

#include "platform/platform.h"
#include "platform/window_messages.h"

#include <string>

struct Desktop;

enum class DesktopEventKind : uint8_t {
    Nothing,        // an event the window procedure does not see (or an expose, already handled)
    Message,        // `message` is for the window procedure
    DropFile,       // a file was dropped on the window: `path`
};

struct DesktopEvent {
    DesktopEventKind kind = DesktopEventKind::Nothing;
    Message message{MessageKind::Destroy};
    std::string path;
};

// Starts the video subsystem; nullptr (reason on stderr) when there is no display.
Desktop* StartDesktop();
// Closes the window (if any) and the session.
void StopDesktop(Desktop* desktop);

// The primary display's size in pixels.
bool PrimaryScreenSize(Desktop& desktop, int& width, int& height);

// One window captioned "Quarvel SSE3" at (0, 0) whose client area is
// clientWidth x clientHeight, filled with the plain background.
bool OpenMainWindow(Desktop& desktop, int clientWidth, int clientHeight);

// The Platform whose calls go to this desktop: page memory, the open-file
// dialog, error boxes (owned by the main window once it is open), 1:1
// presentation into the window, the name text, the time-stamp counter, sleep.
Platform MakeDesktopPlatform(Desktop& desktop);

// Takes at most one waiting event without blocking. Returns false when the
// queue is empty. Mouse moves that follow one another in the queue are taken
// together as one move to the last position, as the window system's own move
// messages are.
bool PollDesktopEvent(Desktop& desktop, DesktopEvent& event);
