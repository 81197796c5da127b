// The button table's rows as the program starts: places, labels, state
// counts, value names and keys.
#include "base/button_table.h"

#include <cstring>

namespace {

const ValueName kRotaryNames[] = {"y   ", "x   ", "z   ", "cust"};
const ValueName kOnOffNames[] = {"on  ", "off "};
const ValueName kTexMappingNames[] = {"p.xy", "p.xz", "p.yz", "sph."};
const ValueName kBumpsNames[] = {"rand", "tex "};
const ValueName kTextureNames[] = {"str.", "xor ", "none"};
const ValueName kRunStopNames[] = {"stop", "run "};
const ValueName kCurObjectNames[] = {"file", "hrt ", "tetr"};
const ValueName kEditMeshNames[] = {"off ", "vert", "face", "edge"};
const ValueName kTexColourNames[] = {"whit", "blck"};
const ValueName kDigitNames[] = {"1   ", "2   ", "3   ", "4   ", "5   ", "6   ", "7   "};
const ValueName kBezierNames[] = {"off ", "pot ", "cup ", "spoo"};
const ValueName kDisplaceScopeNames[] = {"whol", "posi"};
const ValueName kSpeedNames[] = {"idle", "full"};
const ValueName kLongPipeNames[] = {"off ", "edit", "calc"};
const ValueName kPipeSegmentNames[] = {" 2  ", " 4  ", " 8  ", " 11 "};
const ValueName kCurveNames[] = {"Bezr", "Bspl"};
const ValueName kDrawNormalNames[] = {"off ", "tri.", "vert"};
const ValueName kOffOnNames[] = {"off ", "on  "};

struct RowSpec {
    uint16_t x1, y1, x2, y2;
    const char* label;
    uint8_t count, initial;
    const ValueName* names;
    uint16_t key, key2;
};

// clang-format off
const RowSpec kRows[kButtonRowCount] = {
    {  2,   2,  85,  20, "rotary    ",   4, 0, kRotaryNames,        0x7B, 0},
    {  2,  22,  85,  40, "mot. blur ",   2, 1, kOnOffNames,         0x70, 0},
    {  2,  42,  85,  60, "zoom in   ",   2, 0, nullptr,             0x72, 0x6B},
    {  2,  62,  85,  80, "zoom out  ",   2, 0, nullptr,             0x73, 0x6D},
    {  2,  82,  85, 100, "tex. mapp.",   4, 0, kTexMappingNames,    0x74, 0},
    {  2, 102,  85, 120, "ran. light",   2, 0, nullptr,             0x09, 0},
    {  2, 122,  85, 140, "dr. model ",  21, 0, nullptr,             0x20, 0},
    {  2, 142,  85, 160, "bumps     ",   2, 0, kBumpsNames,         0x75, 0},
    {  2, 162,  85, 180, "texture   ",   3, 0, kTextureNames,       0x76, 0},
    {  2, 182,  85, 200, "save obj. ",   2, 0, nullptr,             0x77, 0},
    {  2, 202,  85, 220, "run / stop",   2, 1, kRunStopNames,       0x7A, 0},
    {  2, 222,  85, 240, "cur.segm. ",   2, 0, nullptr,             0x78, 0},
    {130,   2, 212,  20, "do displ. ",   2, 0, nullptr,             0x44, 0},
    {130,  22, 212,  40, "do triang.",   2, 0, nullptr,             0x54, 0},
    {130,  42, 212,  60, "cur object",   3, 0, kCurObjectNames,     0x71, 0},
    {130,  62, 212,  80, "rand. shd.", 255, 0, nullptr,             0x55, 0},
    {130,  82, 212, 100, "edit mesh.",   4, 0, kEditMeshNames,      0x56, 0},
    {130, 102, 212, 120, "set t.area",   2, 1, kOnOffNames,         0x57, 0},
    {130, 122, 212, 140, "set t. col",   2, 0, kTexColourNames,     0x43, 0},
    {130, 142, 212, 160, "dsp factor",   4, 0, kDigitNames,         0x46, 0},
    {130, 162, 212, 180, "bezier sr.",   4, 0, kBezierNames,        0x42, 0},
    {130, 182, 212, 200, "set ap tol",   7, 1, kDigitNames,         0x41, 0},
    {130, 202, 212, 220, "b.der.edit",   2, 1, kOnOffNames,         0x45, 0},
    {130, 222, 212, 240, "t&d wh|pos",   2, 0, kDisplaceScopeNames, 0x46, 0},
    {258,   2, 340,  20, "speed     ",   2, 0, kSpeedNames,         0x53, 0},
    {258,  22, 340,  40, "rm unu ver",   2, 0, nullptr,             0x48, 0},
    {258,  42, 340,  60, "Long pipe ",   3, 0, kLongPipeNames,      0x50, 0},
    {258,  62, 340,  80, "Lp segs cn",   4, 2, kPipeSegmentNames,   0x49, 0},
    {258,  82, 340, 100, "Lp Bez/Bsp",   2, 0, kCurveNames,         0x49, 0},
    {258, 102, 340, 120, "Lp quality",   4, 0, kDigitNames,         0x49, 0},
    {258, 122, 340, 140, "NextM edit",   2, 1, kOnOffNames,         0x16, 0x48},
    {258, 142, 340, 160, "Rm red ver", 255, 0, nullptr,             0x49, 0},
    {258, 162, 340, 180, "Draw norm.",   3, 0, kDrawNormalNames,    0x49, 0},
    {258, 182, 340, 200, "Norm. care",   2, 0, kOffOnNames,         0x49, 0},
};
// clang-format on

} // namespace

void InitButtonTable(ButtonTable& table)
{
    for (int i = 0; i < kButtonRowCount; ++i) {
        const RowSpec& s = kRows[i];
        ButtonRow& row = table.rows[i];
        row = ButtonRow{};
        row.x1 = s.x1;
        row.y1 = s.y1;
        row.x2 = s.x2;
        row.y2 = s.y2;
        std::memcpy(row.label, s.label, 10);
        row.label[10] = 0;
        row.count = s.count;
        row.state = s.initial;
        row.valueNames = s.names;
        row.id = uint16_t(i + 1);
        row.key = s.key;
        row.key2 = s.key2;
    }
    table.endMarker = kButtonTableEndMarker;
}

