// The desktop's helpers in the window procedure: the wheel, the title, the
// help table, screenshots.
#include "test_support.h"

#include "shell/commands.h"
#include "io/png_file.h"
#include "shell/main_loop.h"
#include "shell/dispatch.h"
#include "shell/help_text.h"
#include "shell/screenshot.h"
#include "shell/title.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if QUARVEL_HAVE_PNG
#include <png.h>
#endif

namespace {

std::string Sample(const char* name) { return std::string(QUARVEL_SOURCE_DIR) + "/assets/" + name; }

void Key(Program& p, uint16_t vk, uint8_t modifiers = 0)
{
    Message m{MessageKind::KeyDown, vk, 0, 0};
    m.modifiers = modifiers;
    HandleMessage(p, m);
}

void Wheel(Program& p, int x, int y, int notches)
{
    Message m{MessageKind::MouseWheel, uint16_t(int16_t(notches)), int16_t(x), int16_t(y)};
    HandleMessage(p, m);
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        char name[] = "/tmp/quarvel-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
};

// The wheel is the zoom buttons: the same scale, state and panel as their keys.
TEST(DesktopShell, EachWheelNotchOverTheViewPressesZoomInOrZoomOutOnce)
{
    struct Case {
        int x, y, notches;
        int zoomInPresses, zoomOutPresses;
    };
    // The 200 x 200 view of a 600 x 300 screen covers client x 1 .. 200, y 30 .. 229.
    const Case cases[] = {
        {100, 100, 1, 1, 0}, {1, 30, 3, 3, 0}, {200, 229, -2, 0, 2},
        {0, 100, 1, 0, 0},   {201, 100, 1, 0, 0}, {100, 29, -1, 0, 0}, {100, 230, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.notches);
        auto wheeled = MakeTestProgram(600, 300);
        auto keyed = MakeTestProgram(600, 300);
        Wheel(**wheeled, c.x, c.y, c.notches);
        for (int i = 0; i < c.zoomInPresses; ++i)
            Key(**keyed, 0x72);     // F3
        for (int i = 0; i < c.zoomOutPresses; ++i)
            Key(**keyed, 0x73);     // F4
        EXPECT_EQ((*wheeled)->view.ZoomScale, (*keyed)->view.ZoomScale);
        EXPECT_EQ(std::memcmp(&(*wheeled)->panel, &(*keyed)->panel, sizeof(Panel)), 0);
    }
}

TEST(DesktopShell, TheTitleNamesTheObjectAndFollowsItsCounts)
{
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, Sample("torus.3ds").c_str()), StartupLoad::Loaded);
    p.names.object = p.names.image = "torus.3ds";
    UpdateTitle(p, 0);
    ASSERT_EQ(t->script.titles.size(), 1u);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - torus.3ds - 1152 vertices, 2304 faces");
    UpdateTitle(p, 10);
    EXPECT_EQ(t->script.titles.size(), 1u) << "an unchanged title is not set again";

    Key(p, 'T');
    UpdateTitle(p, 20);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - torus.3ds - 4608 vertices, 9216 faces");
    t->script.dialogAnswers = {Sample("pair.3ds")};
    Key(p, 'N');
    UpdateTitle(p, 30);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - pair.3ds - 14 vertices, 20 faces");
    t->script.dialogAnswers = {Sample("torus.3ds")};
    Key(p, 'M');
    UpdateTitle(p, 40);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - pair.3ds + torus.3ds - 1166 vertices, 2324 faces");
    Key(p, 'B');        // teapot
    UpdateTitle(p, 50);
    EXPECT_EQ(t->script.titles.back().rfind("Quarvel SSE3 - teapot - ", 0), 0u) << t->script.titles.back();
    Key(p, 'Z', KeyModifier::Control);
    UpdateTitle(p, 60);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - pair.3ds + torus.3ds - 1166 vertices, 2324 faces");

    // A notice stays for three seconds from the turn that first shows it.
    ShowTitleNotice(p, "wrote object.asc and object.3ds");
    UpdateTitle(p, 1000);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - wrote object.asc and object.3ds");
    UpdateTitle(p, 3999);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - wrote object.asc and object.3ds");
    UpdateTitle(p, 4000);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - pair.3ds + torus.3ds - 1166 vertices, 2324 faces");
}

TEST(DesktopShell, SaveObjectPutsWhatWasWrittenInTheTitle)
{
    TempFolder dir;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, Sample("pair.3ds").c_str()), StartupLoad::Loaded);
    RenderFrame(p);
    Key(p, 0x77);       // F8
    UpdateTitle(p, 0);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - wrote object.asc and object.3ds");
    EXPECT_TRUE(std::filesystem::exists(dir.path / "object.3ds"));
    // A position that is not finite writes nothing, and the title says nothing of it.
    UpdateTitle(p, 5000);
    const std::string plain = t->script.titles.back();
    p.mesh.ViewPositions[0].x = std::nanf("");
    Key(p, 0x77);
    UpdateTitle(p, 5001);
    EXPECT_EQ(t->script.titles.back(), plain);
    std::filesystem::current_path(here);
}

// The help shown by F10 and printed by --help, and the README's copy of it.
TEST(DesktopShell, HelpListsEveryButtonAndTheReadmeCarriesTheSameTable)
{
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    const ButtonTable before = p.panel.buttons;
    Key(p, 0x79);       // F10
    ASSERT_EQ(t->script.textWindows.size(), 1u);
    EXPECT_EQ(t->script.textWindows[0].first, "Quarvel help");
    const std::string& text = t->script.textWindows[0].second;
    for (int r = 0; r < kButtonRowCount; ++r) {
        std::string label = before.rows[r].label;
        label.erase(label.find_last_not_of(' ') + 1);
        EXPECT_EQ(label, kButtonHelp[r].label) << "row " << r + 1;
        EXPECT_NE(text.find("\n" + label + " "), std::string::npos) << label;
    }
    EXPECT_EQ(std::memcmp(&before, &p.panel.buttons, sizeof before), 0) << "F10 presses no button";

    std::ifstream readme(std::string(QUARVEL_SOURCE_DIR) + "/README.md");
    std::stringstream all;
    all << readme.rdbuf();
    EXPECT_NE(all.str().find(ButtonHelpMarkdown()), std::string::npos)
        << "README.md should carry this table:\n" << ButtonHelpMarkdown();
}

TEST(DesktopShell, ScreenshotNamesAndFolders)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(ScreenshotName(t), "quarvel-20261204-090507.png");

    TempFolder dir;
    const std::string folder = dir.path.string() + "/";
    EXPECT_EQ(ScreenshotFolder(dir.path.c_str()), folder);
    EXPECT_EQ(ScreenshotFolder(nullptr), "");
    EXPECT_EQ(ScreenshotFolder(""), "");
    EXPECT_EQ(ScreenshotFolder((folder + "missing").c_str()), "");
    // Two in one second keep both.
    EXPECT_EQ(ScreenshotPath(folder, t), folder + "quarvel-20261204-090507.png");
    std::ofstream(folder + "quarvel-20261204-090507.png") << "x";
    EXPECT_EQ(ScreenshotPath(folder, t), folder + "quarvel-20261204-090507-2.png");
    if (geteuid() != 0) {
        chmod(dir.path.c_str(), 0500);
        EXPECT_EQ(ScreenshotFolder(dir.path.c_str()), "") << "a folder we cannot write to is passed over";
        chmod(dir.path.c_str(), 0700);
    }
}

// Screenshots go to the Pictures folder the desktop names, else to
// $XDG_PICTURES_DIR, else to the current folder; the title says where.
TEST(DesktopShell, ScreenshotsGoToThePicturesFolder)
{
    TempFolder pictures, env, here;
    const std::string missing = pictures.path.string() + "/missing";
    struct Case {
        const char* name;
        std::string desktop;    // what the platform names
        const char* variable;   // $XDG_PICTURES_DIR
        const TempFolder* expected;
    } cases[] = {
        {"the desktop's folder", pictures.path.string(), env.path.c_str(), &pictures},
        {"the desktop names none", "", env.path.c_str(), &env},
        {"the desktop's folder is missing", missing, nullptr, &here},
        {"neither", "", nullptr, &here},
    };
    std::error_code ec;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            setenv("XDG_PICTURES_DIR", c.variable, 1);
        else
            unsetenv("XDG_PICTURES_DIR");
        auto t = MakeTestProgram();
        Program& p = **t;
        t->script.picturesFolder = c.desktop;
        SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        RenderFrame(p);
        ASSERT_TRUE(SaveScreenshot(p));
        UpdateTitle(p, 0);
        size_t found = 0;
        for (const auto& e : std::filesystem::directory_iterator(c.expected->path)) {
            EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - wrote " + e.path().string());
            std::filesystem::remove(e.path(), ec);
            ++found;
        }
        EXPECT_EQ(found, 1u);
    }
    unsetenv("XDG_PICTURES_DIR");
    std::filesystem::current_path(before);
    for (const TempFolder* f : {&pictures, &env, &here})
        EXPECT_TRUE(std::filesystem::is_empty(f->path)) << f->path;
}

#if QUARVEL_HAVE_PNG
TEST(DesktopShell, PrintWritesTheViewPixelForPixel)
{
    TempFolder dir;
    setenv("XDG_PICTURES_DIR", dir.path.c_str(), 1);
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, Sample("torus.3ds").c_str()), StartupLoad::Loaded);
    RenderFrame(p);
    for (uint16_t key : {uint16_t(0x2C), uint16_t('P')}) {
        const uint8_t mods = key == 'P' ? KeyModifier::Control : 0;
        Key(p, key, mods);
    }
    unsetenv("XDG_PICTURES_DIR");
    std::vector<std::filesystem::path> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        written.push_back(e.path());
    ASSERT_EQ(written.size(), 2u) << "Print and Ctrl+P, both kept, no temporary left";
    for (const auto& file : written) {
        EXPECT_EQ(file.filename().string().rfind("quarvel-", 0), 0u) << file;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str())) << file;
        ASSERT_EQ(int(png.width), p.screen.W);
        ASSERT_EQ(int(png.height), p.screen.H);
        png.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> pixels(png.width * png.height);
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i] & 0x00FFFFFFu, p.screen.FrameBuffer[i] & 0x00FFFFFFu) << "pixel " << i;
    }
}
#endif

} // namespace
