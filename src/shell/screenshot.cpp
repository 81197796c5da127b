// Screenshots of the view.
#include "shell/screenshot.h"

#include "io/png_file.h"
#include "shell/program.h"
#include "shell/title.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// Builds a file name from the local time, puts it in a usable pictures folder or the current one,
// and writes the frame buffer there as a PNG. SaveScreenshot runs the whole chain and reports the
// result on stderr, with a title notice on success.
std::string ScreenshotName(const std::tm& t)
{
    char name[64];
    std::snprintf(name, sizeof name, "quarvel-%04d%02d%02d-%02d%02d%02d.png", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return name;
}

std::string ScreenshotFolder(const char* xdg)
{
    if (!xdg || !*xdg)
        return "";
    std::error_code ec;
    // Creating a file in a folder takes both write and search permission. The error_code form
    // makes a failed lookup count as no folder instead of throwing.
    if (!std::filesystem::is_directory(xdg, ec) || access(xdg, W_OK | X_OK) != 0)
        return "";
    std::string folder = xdg;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string ScreenshotFolderFor(Program& p)
{
    const std::string pictures = ScreenshotFolder(PicturesFolder(*p.platform));
    return pictures.empty() ? ScreenshotFolder(std::getenv("XDG_PICTURES_DIR")) : pictures;
}

std::string ScreenshotPath(const std::string& folder, const std::tm& local)
{
    const std::string name = ScreenshotName(local);
    std::string path = folder + name;
    const std::string stem = path.substr(0, path.size() - 4);
    std::error_code ec;
    // exists follows links and reports false for a dangling one, so is_symlink is asked as well to
    // keep such a name from being taken.
    for (int n = 2; std::filesystem::exists(path, ec) || std::filesystem::is_symlink(path, ec); ++n)
        path = stem + "-" + std::to_string(n) + ".png";
    return path;
}

bool SaveScreenshot(Program& p)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path = ScreenshotPath(ScreenshotFolderFor(p), local);
    std::string reason;
    // The frame buffer holds what the last turn presented: the view as shown.
    if (!WritePngFile(path.c_str(), p.screen.FrameBuffer, p.screen.W, p.screen.H, p.screen.W, reason)) {
        std::fprintf(stderr, "quarvel: no screenshot written to %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(path, ec);
    const std::string full = ec ? path : shown.string();
    std::fprintf(stderr, "quarvel: screenshot %s\n", full.c_str());
    ShowTitleNotice(p, "wrote " + full);
    return true;
}
