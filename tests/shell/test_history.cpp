// Undo and redo through the window procedure: every family of commands that
// changes the object, the limits of the history, and Ctrl with letter keys.
#include "test_io_fixtures.h"
#include "test_support.h"

#include "shell/commands.h"
#include "modelling/merge_editor.h"
#include "base/simd.h"
#include "shell/dispatch.h"
#include "shell/history.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Sample(const char* name) { return std::string(QUARVEL_SOURCE_DIR) + "/assets/" + name; }

void SetState(Program& p, Row r, uint8_t state) { RowOf(p.panel.buttons, r).state = state; }

void Key(Program& p, uint16_t vk, uint8_t modifiers = 0)
{
    Message m{MessageKind::KeyDown, vk, 0, 0};
    m.modifiers = modifiers;
    HandleMessage(p, m);
}
void Undo(Program& p) { Key(p, 'Z', KeyModifier::Control); }
void Redo(Program& p) { Key(p, 'Y', KeyModifier::Control); }

void Send(Program& p, MessageKind kind, int x, int y)
{
    Message m{kind};
    m.x = int16_t(x);
    m.y = int16_t(y);
    HandleMessage(p, m);
}

// A press by mouse on a row, as the panel fires it.
void Press(Program& p, Row row)
{
    AdvanceButton(p.panel, RowOf(p.panel.buttons, row));
    RunCommand(p, int(row));
    p.panel.PendingCommand = 0;
}

template <class T> std::vector<uint8_t> Bytes(const T* data, int32_t count)
{
    if (!data || count <= 0)
        return {};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + size_t(count) * sizeof(T));
}

// Everything a command may change, read independently of the history's own copy.
struct ObjectCopy {
    int32_t counts[4];
    std::vector<uint8_t> vertices, faces, edges, faceNormals, vertexNormals, texCoords;
    int16_t handles[4];
    std::vector<uint8_t> image;
    FileKind kind;
    std::string name;
    bool operator==(const ObjectCopy&) const = default;
};

ObjectCopy Copy(const Program& p)
{
    const Mesh& m = p.mesh;
    ObjectCopy c{{m.FaceCount, m.VertexCount, m.EdgeCount, m.MergedVertexCount},
                 Bytes(m.Vertices, m.VertexCount),
                 Bytes(m.Faces, m.FaceCount),
                 Bytes(m.Edges, m.EdgeCount),
                 Bytes(m.FaceNormals, m.FaceCount),
                 Bytes(m.VertexNormals, m.VertexCount),
                 Bytes(m.TexCoords, m.VertexCount),
                 {},
                 p.file.FileImage,
                 p.file.Kind,
                 p.names.object};
    std::memcpy(c.handles, p.merge.MergeHandles, sizeof c.handles);
    return c;
}

std::unique_ptr<TestProgram> TorusProgram()
{
    auto t = MakeTestProgram(600, 300);
    const std::string torus = Sample("torus.3ds");
    if (LoadStartupObject(**t, torus.c_str()) != StartupLoad::Loaded)
        throw std::runtime_error("no torus");
    (*t)->names.object = (*t)->names.image = "torus.3ds";
    return t;
}

// Two triangles sharing an edge and a vertex no face uses.
const std::vector<Float3> kQuad = {{-1, -1, 0.2f}, {1, -1, 0}, {-1, 1, 0}, {1, 1, -0.3f}, {0.1f, 0.2f, 0.9f}};
const std::vector<Face> kQuadFaces = {{0, 1, 2}, {2, 1, 3}};

// A view of the quad where every marker lies inside, with editing in `mode`.
std::unique_ptr<TestProgram> QuadEditProgram(uint8_t mode)
{
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    p.view.ZoomScale = 50.f;
    p.view.TurnX = 12;
    p.view.TurnY = 229;
    p.view.TurnZ = 45;
    SetTestMesh(p, kQuad, kQuadFaces);
    SetState(p, Row::EditMesh, mode);
    RunTurn(p);     // places the vertices and draws the markers
    return t;
}

// Drags the element whose marker covers view point (x, y) by (12, 5).
void DragAt(Program& p, int x, int y)
{
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    ASSERT_TRUE(HasSelection(p.edit)) << "nothing picked at " << x << ", " << y;
    Send(p, MessageKind::MouseMove, x + 12, y + 30 + 5);
    RunTurn(p);
    Send(p, MessageKind::LeftButtonUp, x + 12, y + 30 + 5);
}

// The first view point whose pick id is `id`.
bool FindPick(const Program& p, uint32_t id, int& x, int& y)
{
    for (y = 0; y < p.screen.H; ++y)
        for (x = 0; x < p.screen.W; ++x)
            if (p.screen.PickBuffer[y * p.screen.W + x] == id)
                return true;
    return false;
}

struct Family {
    const char* name;
    std::function<std::unique_ptr<TestProgram>()> make;
    std::function<void(TestProgram&)> command;
};

TEST(History, EveryCommandThatChangesTheObjectIsTakenBackAndRedoneWhole)
{
    const std::string pair = Sample("pair.3ds");
    const Family families[] = {
        {"M merges a file", TorusProgram,
         [&](TestProgram& t) {
             t.script.dialogAnswers = {pair};
             Key(*t, 'M');
         }},
        {"N replaces it", TorusProgram,
         [&](TestProgram& t) {
             t.script.dialogAnswers = {pair};
             Key(*t, 'N');
         }},
        {"a dropped file", TorusProgram, [&](TestProgram& t) { DropObjectFile(*t, pair.c_str()); }},
        {"cur object: heart", TorusProgram, [](TestProgram& t) { Key(*t, 0x71); }},
        {"cur object: back to the file",
         [] {
             auto t = TorusProgram();
             Key(**t, 0x71);
             Key(**t, 0x71);     // tetrahedron
             ClearHistory((*t)->history);
             return t;
         },
         [](TestProgram& t) { Key(*t, 0x71); }},
        {"bezier sr.: teapot", TorusProgram, [](TestProgram& t) { Key(*t, 'B'); }},
        {"Long pipe: calc",
         [] {
             auto t = TorusProgram();
             Key(**t, 'P');      // edit
             return t;
         },
         [](TestProgram& t) { Key(*t, 'P'); }},     // calc builds the tube
        {"do triang.", TorusProgram, [](TestProgram& t) { Key(*t, 'T'); }},
        {"do displ.", TorusProgram,
         [](TestProgram& t) {
             RunTurn(*t);        // the view normals displacement reads
             Key(*t, 'D');
         }},
        {"rm unu ver",
         [] {
             auto t = MakeTestProgram(600, 300);
             SetTestMesh(**t, kQuad, kQuadFaces);
             return t;
         },
         [](TestProgram& t) { Key(*t, 'H'); }},
        {"Rm red ver", TorusProgram,
         [](TestProgram& t) {
             SetState(*t, Row::ApproxTolerance, 6);
             Press(*t, Row::RemoveRedundant);
         }},
        {"a vertex drag", [] { return QuadEditProgram(State::EditVertex); },
         [](TestProgram& t) {
             int x, y;
             ASSERT_TRUE(FindPick(*t, 1, x, y));
             DragAt(*t, x, y);
         }},
        {"a face drag", [] { return QuadEditProgram(State::EditFace); },
         [](TestProgram& t) {
             int x, y;
             ASSERT_TRUE(FindPick(*t, 2, x, y));
             DragAt(*t, x, y);
         }},
        {"an edge drag", [] { return QuadEditProgram(State::EditEdge); },
         [](TestProgram& t) {
             int x, y;
             ASSERT_TRUE(FindPick(*t, 1, x, y));
             DragAt(*t, x, y);
         }},
        {"a handle drag of the merged object",
         [&] {
             auto t = TorusProgram();
             t->script.dialogAnswers = {pair};
             Key(**t, 'M');
             Press(**t, Row::NextMergeEdit);     // "on  "
             ClearHistory((*t)->history);
             return t;
         },
         [](TestProgram& t) {
             Program& p = *t;
             const int left = p.layout.ScreenWidth - kEditorSize, top = p.layout.ScreenHeight - 500;
             Send(p, MessageKind::LeftButtonDown, left + 387, top + 201);     // handle 3 (scale)
             ASSERT_EQ(p.merge.selectedHandle, 3);
             Send(p, MessageKind::MouseMove, left + 250, top + 120);
             Send(p, MessageKind::MouseMove, left + 250, top + 100);
             Send(p, MessageKind::LeftButtonUp, left + 250, top + 100);
         }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        auto t = f.make();
        Program& p = **t;
        const ObjectCopy before = Copy(p);
        f.command(*t);
        if (testing::Test::HasFatalFailure())
            return;
        const ObjectCopy after = Copy(p);
        ASSERT_FALSE(after == before) << "the command changed nothing";
        ASSERT_EQ(p.history.undo.size(), 1u);
        Undo(p);
        EXPECT_TRUE(Copy(p) == before);
        Redo(p);
        EXPECT_TRUE(Copy(p) == after);
        // Redo and undo again: steps go back and forth any number of times.
        Undo(p);
        EXPECT_TRUE(Copy(p) == before);
        Redo(p);
        EXPECT_TRUE(Copy(p) == after);
        EXPECT_TRUE(t->script.errors.empty()) << t->script.errors.front();
    }
}

// The file image comes back with the object it was read for, so "cur object"
// = "file" after an undone N builds the older file again.
TEST(History, UndoneReplacementGivesBackTheKeptFileImage)
{
    auto t = TorusProgram();
    Program& p = **t;
    const ObjectCopy torus = Copy(p);
    t->script.dialogAnswers = {Sample("pair.3ds")};
    Key(p, 'N');
    EXPECT_EQ(p.names.object, "pair.3ds");
    Key(p, 0x71);       // heart
    EXPECT_EQ(p.names.object, "heart");
    Undo(p);
    Undo(p);
    EXPECT_EQ(p.names.object, "torus.3ds");
    EXPECT_TRUE(Copy(p) == torus);
    SetState(p, Row::CurrentObject, State::ObjectTetrahedron);
    Key(p, 0x71);       // "file": from the image undo brought back
    EXPECT_EQ(p.mesh.VertexCount, torus.counts[1]);
    EXPECT_EQ(p.names.object, "torus.3ds");
}

// The same for files of every kind: the undo gives back the older file's
// path and format with its image, so "file" reads it again as it was read
// (a foreign format by its own reader, a glTF with its .bin beside it).
TEST(History, UndoneReplacementGivesBackTheSourceFilesPathAndFormat)
{
    TempFolder first("undo-source-first"), second("undo-source-second");
    const std::string obj = first.Write("cube.obj", ::Bytes(std::string("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 0 0 2\n"
                                                          "f 1 2 3\nf 1 3 4\nf 1 2 5\n")));
    const std::string stl = second.Write("tri.stl", ::Bytes(std::string("solid t\nfacet normal 0 0 1\nouter loop\n"
                                                           "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                                           "endloop\nendfacet\nendsolid t\n")));
    // A glTF whose buffer is a .bin beside it, in a folder the next file is not in.
    std::string gltf;
    {
        auto maker = MakeTestProgram();
        SetTestMesh(**maker, OctahedronPoints(), OctahedronFaces());
        gltf = (first.path / "octa.gltf").string();
        ASSERT_TRUE(SaveAsPath(**maker, gltf.c_str(), MessageOwner::None));
    }
    const std::string torus = Sample("torus.3ds"), pair = Sample("pair.3ds");
    struct Case {
        std::string older, newer;
    } cases[] = {{torus, obj}, {obj, torus}, {obj, stl}, {gltf, pair}, {gltf, stl}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older + " replaced by " + c.newer);
        auto t = MakeTestProgram(600, 300);
        Program& p = **t;
        ASSERT_EQ(LoadStartupObject(p, c.older.c_str()), StartupLoad::Loaded);
        const ObjectCopy older = Copy(p);
        const ForeignFormat format = p.file.foreign;
        t->script.dialogAnswers = {c.newer};
        Key(p, 'N');
        ASSERT_FALSE(Copy(p) == older) << "N replaced nothing";
        Undo(p);
        EXPECT_TRUE(Copy(p) == older);
        EXPECT_EQ(p.file.foreign, format);
        EXPECT_EQ(std::string(p.file.imagePath), c.older);
        SetState(p, Row::CurrentObject, State::ObjectTetrahedron);
        Key(p, 0x71);       // "file": the older file, read again from its image
        EXPECT_TRUE(t->script.errors.empty()) << t->script.errors.front();
        EXPECT_EQ(p.mesh.VertexCount, older.counts[1]);
        EXPECT_EQ(p.mesh.FaceCount, older.counts[0]);
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, older.vertices.data(), older.vertices.size()), 0);
    }
}

TEST(History, KeepsTheLast32StepsAndDropsTheOldest)
{
    auto t = TorusProgram();
    Program& p = **t;
    std::vector<ObjectCopy> states{Copy(p)};
    for (int i = 0; i < 40; ++i) {
        Key(p, 0x71);       // heart, tetrahedron, file, heart, ...
        states.push_back(Copy(p));
    }
    EXPECT_EQ(p.history.undo.size(), kHistoryMaxSteps);
    for (size_t i = 0; i < kHistoryMaxSteps; ++i)
        ASSERT_TRUE(UndoObjectChange(p)) << i;
    EXPECT_FALSE(UndoObjectChange(p));
    EXPECT_TRUE(Copy(p) == states[40 - kHistoryMaxSteps]);
    for (size_t i = 0; i < kHistoryMaxSteps; ++i)
        ASSERT_TRUE(RedoObjectChange(p)) << i;
    EXPECT_FALSE(RedoObjectChange(p));
    EXPECT_TRUE(Copy(p) == states[40]);
}

TEST(History, AStepBeyondTheByteBudgetDropsTheOldestNeverTheCommand)
{
    auto t = TorusProgram();
    Program& p = **t;
    ObjectSnapshot torus;
    ASSERT_TRUE(TakeSnapshot(p, SnapshotImage::Without, torus));
    const size_t torusBytes = SnapshotBytes(torus);

    // Room for a few torus-sized steps: each torus before
    // heart pushes the oldest steps out, and what stays is the newest.
    p.history.maxBytes = torusBytes * 3;
    std::vector<ObjectCopy> states{Copy(p)};
    for (int i = 0; i < 7; ++i) {
        Key(p, 0x71);       // heart, tetrahedron, file, ...
        states.push_back(Copy(p));
        EXPECT_LE(p.history.bytes, p.history.maxBytes) << i;
    }
    const size_t kept = p.history.undo.size();
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, 7u);
    while (UndoObjectChange(p)) {
    }
    EXPECT_TRUE(Copy(p) == states[7 - kept]);

    // A step larger than the whole budget cannot be kept; the command still runs.
    ClearHistory(p.history);
    p.history.maxBytes = torusBytes / 2;
    const int32_t facesBefore = p.mesh.FaceCount;
    Key(p, 'T');
    EXPECT_EQ(p.mesh.FaceCount, 4 * facesBefore);
    EXPECT_TRUE(p.history.undo.empty());
    EXPECT_EQ(p.history.bytes, 0u);
    Undo(p);
    EXPECT_EQ(p.mesh.FaceCount, 4 * facesBefore) << "nothing to take back";
}

TEST(History, ANewChangeAfterUndoDropsTheRedoSteps)
{
    auto t = TorusProgram();
    Program& p = **t;
    Key(p, 'T');
    Undo(p);
    ASSERT_EQ(p.history.redo.size(), 1u);
    Key(p, 0x71);       // heart
    EXPECT_TRUE(p.history.redo.empty());
    const ObjectCopy heart = Copy(p);
    Redo(p);
    EXPECT_TRUE(Copy(p) == heart);
    // Commands that change nothing make no step.
    const size_t steps = p.history.undo.size();
    Key(p, 'P');        // "Long pipe" "edit" moves only the pipe's points
    Press(p, Row::ZoomIn);
    EXPECT_EQ(p.history.undo.size(), steps);
}

// Ctrl with any letter presses no button and runs no button's command.
TEST(History, ControlLettersPressNoButton)
{
    auto t = TorusProgram();
    Program& p = **t;
    ButtonTable buttons = p.panel.buttons;
    const ObjectCopy torus = Copy(p);
    const size_t dialogs = t->script.dialogFilters.size();
    for (uint16_t letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'P')
            continue;       // the screenshot, tested on its own
        for (uint8_t mods : {KeyModifier::Control, uint8_t(KeyModifier::Control | KeyModifier::Shift)}) {
            Key(p, letter, mods);
            EXPECT_EQ(p.panel.PendingCommand, 0);
        }
    }
    EXPECT_EQ(std::memcmp(&buttons, &p.panel.buttons, sizeof buttons), 0);
    EXPECT_TRUE(Copy(p) == torus);
    EXPECT_EQ(t->script.dialogFilters.size(), dialogs) << "Ctrl+M, Ctrl+N and Ctrl+X open no dialog";
    // Without Ctrl the same keys still press their buttons.
    Key(p, 'T');
    EXPECT_EQ(p.mesh.FaceCount, 4 * torus.counts[0]);
    EXPECT_EQ(RowOf(p.panel.buttons, Row::DoTriangulate).state, 1);
}

} // namespace
