// The control panel: the button table that holds every setting, its drawing,
// hit testing and state cycling.
#pragma once

#include <cstdint>

struct Platform;

constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 250;
constexpr int kButtonRowCount = 34;
constexpr uint16_t kButtonTableEndMarker = 0xFFFF;

// A value name: four characters and a zero byte.
using ValueName = char[5];

struct ButtonRow {
    uint16_t pressed;                 // 1 from a mouse press on it until the release over it
    uint16_t x1, y1, x2, y2;          // covers x1 <= x < x2, y1 <= y < y2
    char label[11];                   // ten characters, blank padded, then zero
    uint8_t count;                    // number of states
    uint8_t state;                    // 0 .. count - 1
    const ValueName* valueNames;      // indexed by state; nullptr when the button shows none
    uint16_t id;                      // command queued when the state advances (= row number)
    uint16_t key;                     // virtual-key code that presses it
    uint16_t key2;                    // second code, 0 = none
};

// Row numbers (1-based, as the ids); the table stores row r at index r - 1.
enum class Row : int {
    Rotary = 1,
    MotionBlur = 2,
    ZoomIn = 3,
    ZoomOut = 4,
    TexMapping = 5,
    RandomLight = 6,
    DrawModel = 7,
    Bumps = 8,
    Texture = 9,
    SaveObject = 10,
    RunStop = 11,
    CurrentSegment = 12,
    DoDisplace = 13,
    DoTriangulate = 14,
    CurrentObject = 15,
    RandomShading = 16,
    EditMesh = 17,
    SetTexArea = 18,
    SetTexColour = 19,
    DisplaceFactor = 20,
    BezierSurface = 21,
    ApproxTolerance = 22,
    BezierEdit = 23,
    DisplaceScope = 24,      // "t&d wh|pos"
    Speed = 25,
    RemoveUnused = 26,
    LongPipe = 27,
    PipeSegments = 28,
    PipeCurveKind = 29,
    PipeQuality = 30,
    NextMergeEdit = 31,
    RemoveRedundant = 32,
    DrawNormals = 33,
    NormalCare = 34,
};

struct ButtonTable {
    ButtonRow rows[kButtonRowCount];
    uint16_t endMarker;              // kButtonTableEndMarker
};

// Named states of the rows other Parts read, so no caller compares with bare numbers.
namespace State {
inline constexpr uint8_t RotaryY = 0, RotaryX = 1, RotaryZ = 2, RotaryCustom = 3;
inline constexpr uint8_t On = 0, Off = 1;            // "on  "/"off " rows: mot. blur, set t.area, b.der.edit, NextM edit
inline constexpr uint8_t Stop = 0, Run = 1;          // run / stop
inline constexpr uint8_t MapXY = 0, MapXZ = 1, MapYZ = 2, MapSphere = 3;
inline constexpr uint8_t BumpsRandom = 0, BumpsTexture = 1;
inline constexpr uint8_t TextureStripes = 0, TextureXor = 1, TextureWhite = 2;
inline constexpr uint8_t ObjectFile = 0, ObjectHeart = 1, ObjectTetrahedron = 2;
inline constexpr uint8_t EditOff = 0, EditVertex = 1, EditFace = 2, EditEdge = 3;
inline constexpr uint8_t KeyWhite = 0, KeyBlack = 1;
inline constexpr uint8_t BezierOff = 0, BezierTeapot = 1, BezierCup = 2, BezierSpoon = 3;
inline constexpr uint8_t DisplaceWhole = 0, DisplacePositive = 1;
inline constexpr uint8_t SpeedIdle = 0, SpeedFull = 1;
inline constexpr uint8_t PipeOff = 0, PipeEdit = 1, PipeCalc = 2;
inline constexpr uint8_t CurveBezier = 0, CurveBSpline = 1;
inline constexpr uint8_t NormalsOff = 0, NormalsFace = 1, NormalsVertex = 2;
inline constexpr uint8_t NormalCareOff = 0, NormalCareOn = 1;
} // namespace State

struct Panel {
    ButtonTable buttons;
    uint16_t PendingCommand;                                  // 0 = none
    alignas(16) uint32_t PanelBitmap[kPanelWidth * kPanelHeight];
};

// Fills the table with the 34 rows, their initial states, and clears the flags.
void InitButtonTable(ButtonTable& table);

inline ButtonRow& RowOf(ButtonTable& t, Row r) { return t.rows[int(r) - 1]; }
inline const ButtonRow& RowOf(const ButtonTable& t, Row r) { return t.rows[int(r) - 1]; }
// The current state of a row: how every setting is read.
inline uint8_t ButtonState(const ButtonTable& t, Row r) { return RowOf(t, r).state; }
// "dr. model": the drawing model 0 .. 20.
inline int DrawModel(const ButtonTable& t) { return ButtonState(t, Row::DrawModel); }

// x1 <= x < x2 and y1 <= y < y2, compared as signed 16-bit values.
bool HitTest(int16_t x, int16_t y, const ButtonRow& row);

// Advances the state (wrapping at count) and queues the row's id.
void AdvanceButton(Panel& panel, ButtonRow& row);

// Clears the bitmap and draws every button with its label and value name.
void DrawPanel(Panel& panel);
// Presents the bitmap as it stands at (ScreenWidth - 400, 0).
void PresentPanel(Panel& panel, Platform& platform, int screenWidth);
// DrawPanel, then presents the bitmap at (ScreenWidth - 400, 0).
void RedrawPanel(Panel& panel, Platform& platform, int screenWidth);

// Panel point (px, py): marks the first row containing it, draws its press
// highlight and presents the panel at once.
void PressPanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py);
// Fires the first row containing (px, py) if it is marked pressed, then
// redraws the whole panel whether or not a row fired.
void ReleasePanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py);
// The first row whose key or key2 is `code` advances and the panel is redrawn.
// Returns whether a row matched.
bool PressPanelByKey(Panel& panel, Platform& platform, int screenWidth, uint16_t code);

// Draws `text` (up to its zero byte) with the panel font at (x, y) of a
// 32-bit bitmap: ink pixels become `colour`, the others keep theirs.
// Characters that leave the bitmap are clipped.
void DrawPanelText(uint32_t* bitmap, int width, int height, int x, int y, const char* text, uint32_t colour);

// Virtual-key codes the window procedure uses beyond the table's.
namespace VirtualKey {
inline constexpr uint16_t Tab = 0x09, Escape = 0x1B, Space = 0x20;
inline constexpr uint16_t KeypadPlus = 0x6B, KeypadMinus = 0x6D;
inline constexpr uint16_t F1 = 0x70, F12 = 0x7B;
inline constexpr uint16_t M = 0x4D, N = 0x4E, X = 0x58;
inline constexpr uint16_t A = 0x41, Z = 0x5A, P = 0x50, Y = 0x59;
inline constexpr uint16_t F10 = 0x79, Print = 0x2C;
} // namespace VirtualKey
