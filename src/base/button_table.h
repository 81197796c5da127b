// The button table's vocabulary: its rows, their numbers and named states,
// and how a setting is read. Every setting lives in the table; the records
// below the shell read it through this header alone.
#pragma once

#include <cstdint>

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

// Named states of the rows the program reads, so no caller compares with bare numbers.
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

inline ButtonRow& RowOf(ButtonTable& t, Row r) { return t.rows[int(r) - 1]; }
inline const ButtonRow& RowOf(const ButtonTable& t, Row r) { return t.rows[int(r) - 1]; }
// The current state of a row: how every setting is read.
inline uint8_t ButtonState(const ButtonTable& t, Row r) { return RowOf(t, r).state; }
// Fills the table with the 34 rows, their initial states, and clears the flags.
void InitButtonTable(ButtonTable& table);

// "dr. model": the drawing model 0 .. 20.
inline int DrawModel(const ButtonTable& t) { return ButtonState(t, Row::DrawModel); }
