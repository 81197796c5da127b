// The window title: the program, the object's name and counts, or for a
// few seconds what was just written.
#pragma once

#include <cstdint>
#include <string>

struct Program;

constexpr char kTitlePrefix[] = "Quarvel SSE3";
constexpr uint64_t kNoticeMilliseconds = 3000;

struct TitleState {
    std::string shown;              // what the window shows now
    std::string notice;             // "wrote ...", empty when none
    bool noticeStarted = false;
    uint64_t noticeUntil = 0;       // in the caller's milliseconds
};

// "Quarvel SSE3 - NAME - V vertices, F faces".
std::string ObjectTitle(const Program& program);

// Shows "Quarvel SSE3 - " + `what` from the next UpdateTitle on, for three seconds.
void ShowTitleNotice(Program& program, const std::string& what);

// Sets the window title when it should change: the notice while it lasts,
// else the object's title. Cheap when nothing changed.
void UpdateTitle(Program& program, uint64_t nowMilliseconds);

// The last part of a path ("/a/b/torus.3ds" gives "torus.3ds").
std::string BaseName(const char* path);
