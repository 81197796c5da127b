// The window title.
#include "shell/title.h"

#include "shell/program.h"

#include <cstring>

// Composes the window title from either a temporary notice or the object's name and counts.
// ShowTitleNotice only stores the text; UpdateTitle, called repeatedly with the current time,
// starts, ends and displays it.
std::string ObjectTitle(const Program& p)
{
    std::string t = kTitlePrefix;
    if (!p.names.object.empty()) {
        t += " - ";
        t += p.names.object;
    }
    t += " - " + std::to_string(p.mesh.VertexCount) + " vertices, " + std::to_string(p.mesh.FaceCount) + " faces";
    return t;
}

void ShowTitleNotice(Program& p, const std::string& what)
{
    p.title.notice = what;
    p.title.noticeStarted = false;
}

void UpdateTitle(Program& p, uint64_t now)
{
    TitleState& t = p.title;
    if (!t.notice.empty() && !t.noticeStarted) {
        t.noticeStarted = true;
        // The time starts at the first update that sees the notice: begun at 1000, it is gone from
        // 4000 on.
        t.noticeUntil = now + kNoticeMilliseconds;
    }
    if (!t.notice.empty() && now >= t.noticeUntil)
        t.notice.clear();
    std::string wanted = t.notice.empty() ? ObjectTitle(p) : std::string(kTitlePrefix) + " - " + t.notice;
    if (wanted == t.shown)
        return;
    t.shown = std::move(wanted);
    SetTitle(*p.platform, t.shown.c_str());
}

std::string BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(slash + 1) : std::string(path);
}
