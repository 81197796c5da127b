// Keys M, N, X and "cur object" through the window procedure, on the
// bundled samples.
#include "test_io_fixtures.h"
#include "test_support.h"

#include "platform/files.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Sample(const char* name) { return std::string(QUARVEL_SOURCE_DIR) + "/assets/" + name; }

void Key(Program& p, uint16_t vk) { HandleMessage(p, Message{MessageKind::KeyDown, vk, 0, 0}); }

std::vector<uint32_t> Frame(Program& p)
{
    RenderFrame(p);
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + p.screen.W * p.screen.H);
}

std::vector<Float3> Vertices(const Mesh& m) { return {m.Vertices, m.Vertices + m.VertexCount}; }

bool SameVertices(const std::vector<Float3>& a, const std::vector<Float3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Float3)) == 0;
}

constexpr int32_t kTorusVertices = 1152, kPairVertices = 14;

TEST(DispatchObjects, AfterMThenNTheNewObjectIsDrawnWithoutTheMergePlacement)
{
    const std::string torus = Sample("torus.3ds"), pair = Sample("pair.3ds");
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, torus.c_str()), StartupLoad::Loaded);

    t->script.dialogAnswers = {pair};
    Key(p, 'M');
    ASSERT_EQ(p.mesh.VertexCount, kTorusVertices + kPairVertices);
    EXPECT_EQ(p.mesh.MergedVertexCount, kPairVertices);
    EXPECT_EQ(t->script.dialogStartPaths.back(), torus) << "M opens at the previous choice";
    const std::vector<uint32_t> placedAtRest = Frame(p);
    // Move the merged part right and up, push it back and halve it.
    const int16_t moved[4] = {250, 150, 260, 100};
    std::memcpy(p.merge.MergeHandles, moved, sizeof moved);
    ASSERT_NE(Frame(p), placedAtRest) << "the handles place the merged part";

    t->script.dialogAnswers = {torus};
    Key(p, 'N');
    EXPECT_EQ(p.mesh.VertexCount, kTorusVertices);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    const std::vector<uint32_t> replaced = Frame(p);

    // The same replacement without the merge before it.
    auto fresh = MakeTestProgram();
    ASSERT_EQ(LoadStartupObject(**fresh, torus.c_str()), StartupLoad::Loaded);
    fresh->script.dialogAnswers = {torus};
    Key(**fresh, 'N');
    EXPECT_TRUE(replaced == Frame(**fresh)) << "the moved handles must not reach the replaced object";
}

// Paths past 260 bytes work in the Open, Merge and Save-as dialogs; one
// longer than the system takes is refused with a box naming it, the object
// left as it was.
TEST(DispatchObjects, LongPathsWorkInEveryDialog)
{
    TempFolder folder("long-dialog-paths");
    std::filesystem::path deep = folder.path;
    while (deep.string().size() < 300)
        deep /= std::string(100, 'd');
    std::filesystem::create_directories(deep);
    const std::string pair = (deep / "pair.3ds").string(), saved = (deep / "saved.obj").string();
    std::filesystem::copy_file(Sample("pair.3ds"), pair);
    ASSERT_GE(pair.size(), 300u);
    const std::string tooLong = (deep / std::string(4200, 'x')).string() + ".3ds";

    struct Case {
        const char* name;
        uint16_t key;
        bool control, save;
        int32_t vertices;       // after a good answer
    } cases[] = {{"N", 'N', false, false, kPairVertices},
                 {"M", 'M', false, false, kTorusVertices + kPairVertices},
                 {"Ctrl+S", 'S', true, true, kTorusVertices}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakeTestProgram();
        Program& p = **t;
        ASSERT_EQ(LoadStartupObject(p, Sample("torus.3ds").c_str()), StartupLoad::Loaded);
        const std::vector<Float3> before = Vertices(p.mesh);
        auto press = [&](const std::string& answer) {
            (c.save ? t->script.saveDialogAnswers : t->script.dialogAnswers).push_back(answer);
            Message m{MessageKind::KeyDown, c.key, 0, 0};
            m.modifiers = c.control ? KeyModifier::Control : 0;
            HandleMessage(p, m);
        };

        press(tooLong);
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], std::string(c.save ? "Cannot save " : "Cannot open ") + tooLong
                                           + ": the path is longer than " + std::to_string(PATH_MAX - 1) + " bytes.");
        EXPECT_TRUE(SameVertices(Vertices(p.mesh), before));

        press(c.save ? saved : pair);
        EXPECT_EQ(t->script.errors.size(), 1u) << t->script.errors.back();
        EXPECT_EQ(p.mesh.VertexCount, c.vertices);
        if (c.save) {
            EXPECT_TRUE(std::filesystem::is_regular_file(saved));
            EXPECT_EQ(std::string(p.file.savePath), saved);
        } else {
            EXPECT_EQ(std::string(p.file.objectPath), pair);
        }
    }
}

// The object dialogs (start-up, M, N) open with the filter the last of them
// showed, whether it was answered or cancelled; the RAW dialog keeps its own.
TEST(DispatchObjects, ObjectDialogsKeepTheFilterShownLast)
{
    const std::string torus = Sample("torus.3ds"), pair = Sample("pair.3ds");
    auto t = MakeTestProgram();
    Program& p = **t;
    t->script.dialogAnswers = {torus};
    t->script.dialogFilterChoices = {4};
    ASSERT_EQ(LoadStartupObject(p, nullptr), StartupLoad::Loaded);
    t->script.dialogAnswers = {""};             // cancelled with "asc objects" shown
    t->script.dialogFilterChoices = {2};
    Key(p, 'M');
    t->script.dialogAnswers = {pair};
    Key(p, 'N');
    t->script.dialogAnswers = {""};
    Key(p, 'X');
    t->script.dialogAnswers = {torus};
    Key(p, 'M');
    EXPECT_EQ(t->script.dialogStartFilters, (std::vector<int>{0, 4, 2, 0, 2}));
}

// Under lasting shortage a key's command says "Memory fail." once (one box
// in the desktop), not once per array it could not have.
TEST(DispatchObjects, LastingShortageGivesOneMessagePerKey)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, Sample("torus.3ds").c_str()), StartupLoad::Loaded);
    const std::vector<Float3> before = Vertices(p.mesh);
    t->script.failReservationNumber = t->script.reservationsMade;
    t->script.failAllFromThere = true;
    for (uint16_t key : {uint16_t('N'), uint16_t('M')}) {
        t->script.errors.clear();
        t->script.dialogAnswers = {Sample("pair.3ds")};
        Key(p, key);
        EXPECT_EQ(t->script.errors, std::vector<std::string>{"Memory fail."}) << char(key);
        EXPECT_TRUE(SameVertices(Vertices(p.mesh), before)) << char(key);
    }
}

TEST(DispatchObjects, CurrentObjectThreeTimesRebuildsTheLastFileRead)
{
    const std::string torus = Sample("torus.3ds"), pair = Sample("pair.3ds");
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, torus.c_str()), StartupLoad::Loaded);
    t->script.dialogAnswers = {pair};
    Key(p, 'M');
    ASSERT_EQ(p.mesh.MergedVertexCount, kPairVertices);

    const int32_t counts[] = {76, 4, kPairVertices};   // heart, tetrahedron, then "file" again
    for (int32_t expected : counts) {
        Key(p, 0x71);                                   // F2
        EXPECT_EQ(p.mesh.VertexCount, expected);
        EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    }
    EXPECT_EQ(ButtonState(p.panel.buttons, Row::CurrentObject), State::ObjectFile);
    auto fresh = MakeTestProgram();
    ASSERT_EQ(LoadStartupObject(**fresh, pair.c_str()), StartupLoad::Loaded);
    EXPECT_TRUE(SameVertices(Vertices(p.mesh), Vertices((*fresh)->mesh)))
        << "\"file\" rebuilds the file read last (the merged one), not the merged result";
    EXPECT_TRUE(t->script.errors.empty());
}

TEST(DispatchObjects, KeyXLoadsARawTextureThroughItsOwnDialog)
{
    const std::string bricks = Sample("bricks.raw"), torus = Sample("torus.3ds");
    std::vector<uint8_t> raw;
    ASSERT_TRUE(ReadWholeFile(bricks.c_str(), raw));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, torus.c_str()), StartupLoad::Loaded);
    t->script.dialogAnswers = {bricks};
    Key(p, 'X');
    ASSERT_FALSE(t->script.dialogFilters.empty());
    EXPECT_STREQ(t->script.dialogFilters.back()[0].name, "raw file 512X512 (*.raw)");
    EXPECT_EQ(t->script.dialogStartPaths.back(), "") << "the RAW dialog keeps its own path";
    for (int k : {0, 1, 511, 512, 262143})
        EXPECT_EQ(p.materials.Texture[k], uint32_t(raw[3 * k]) | uint32_t(raw[3 * k + 1]) << 8
                                              | uint32_t(raw[3 * k + 2]) << 16)
            << "texel " << k;
    EXPECT_TRUE(t->script.errors.empty());
}

} // namespace
