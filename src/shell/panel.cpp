// The button table, its drawing, hit testing and state cycling.
#include "shell/panel.h"

#include "platform/bitmap_text.h"
#include "platform/platform.h"
#include "render/lines.h"

#include <cstring>

namespace {

// A fixed table of specs is copied into the live button table, and from then on each row's state
// is both the setting and the index of the value name drawn. Mouse and keyboard input meet in
// AdvanceButton, which steps the state and leaves the row's id in PendingCommand. Drawing goes to
// PanelBitmap in memory, and only PresentPanel hands it to the platform. The table must therefore
// be initialised before any drawing or input, and a state change shows once the panel is redrawn.
constexpr uint32_t kOutlineGreen = 0x0000FF00;
constexpr uint32_t kTextWhite = 0x00FFFFFF;
constexpr int kLabelInset = 3;        // label starts 3 pixels right of x1
constexpr int kValueNameOffset = 93;  // value name starts 93 pixels right of x1
constexpr int kHighlightInset = 2;


void OutlineRect(uint32_t* bitmap, int x1, int y1, int x2, int y2)
{
    DrawRectOutline(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2),
                    LineTarget{bitmap, kPanelWidth}, kOutlineGreen);
}

// The first row whose rectangle contains (px, py), or nullptr.
ButtonRow* RowAt(ButtonTable& table, int16_t px, int16_t py)
{
    // Table order decides when several rows could match, so moving a row can change which one
    // answers. The pointer refers into the table itself, and callers change the row through it.
    for (ButtonRow& row : table.rows)
        if (HitTest(px, py, row))
            return &row;
    return nullptr;
}

} // namespace

void PresentPanel(Panel& panel, Platform& platform, int screenWidth)
{
    // The bitmap has no padding, so its width also serves as its row stride. The panel sits flush
    // with the right edge of the screen.
    Present(platform, BitmapView{panel.PanelBitmap, kPanelWidth, kPanelHeight, kPanelWidth},
            screenWidth - kPanelWidth, 0);
}

bool HitTest(int16_t x, int16_t y, const ButtonRow& row)
{
    // The right and bottom edges are outside: for the first row, x = 2 hits and x = 85 misses. The
    // signed comparison makes a point left of or above the panel miss too.
    return int16_t(row.x1) <= x && x < int16_t(row.x2) && int16_t(row.y1) <= y && y < int16_t(row.y2);
}

void AdvanceButton(Panel& panel, ButtonRow& row)
{
    // The sum is an int, so a count of 255 also wraps properly: state 254 gives 255, which equals
    // the count and becomes 0. With a count of 4 the states run 0, 1, 2, 3, 0.
    const int next = row.state + 1;
    row.state = uint8_t(next == row.count ? 0 : next);
    // There is one slot and no queue: a second advance before the id is taken replaces the first
    // id, though both state changes remain.
    panel.PendingCommand = row.id;
}

void DrawPanel(Panel& panel)
{
    // Starting from black removes the old value names and any press highlight, which nothing else
    // erases.
    std::memset(panel.PanelBitmap, 0, sizeof(panel.PanelBitmap));
    for (const ButtonRow& row : panel.buttons.rows) {
        OutlineRect(panel.PanelBitmap, row.x1, row.y1, row.x2, row.y2);
        DrawBitmapText(panel.PanelBitmap, kPanelWidth, kPanelHeight, row.x1 + kLabelInset, row.y1, row.label,
                      kTextWhite);
        // The state is not range checked here; it stays valid because it starts below count and
        // AdvanceButton wraps it.
        if (row.valueNames)
            DrawBitmapText(panel.PanelBitmap, kPanelWidth, kPanelHeight, row.x1 + kValueNameOffset, row.y1,
                          row.valueNames[row.state], kTextWhite);
    }
}

void RedrawPanel(Panel& panel, Platform& platform, int screenWidth)
{
    DrawPanel(panel);
    PresentPanel(panel, platform, screenWidth);
}

void PressPanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py)
{
    ButtonRow* row = RowAt(panel.buttons, px, py);
    if (!row)
        return;
    // Drawn over the existing picture without a redraw, 2 pixels inside the button's outline: the
    // first row's highlight runs from (4, 4) to (83, 18).
    OutlineRect(panel.PanelBitmap, row->x1 + kHighlightInset, row->y1 + kHighlightInset,
                row->x2 - kHighlightInset, row->y2 - kHighlightInset);
    // A press only marks the row. The state and PendingCommand change on release, in
    // ReleasePanelByMouse.
    row->pressed = 1;
    PresentPanel(panel, platform, screenWidth);
}

void ReleasePanelByMouse(Panel& panel, Platform& platform, int screenWidth, int16_t px, int16_t py)
{
    ButtonRow* row = RowAt(panel.buttons, px, py);
    if (row && row->pressed == 1) {
        // Cleared before the advance, so one press gives at most one step.
        row->pressed = 0;
        AdvanceButton(panel, *row);
    }
    // Needed even when no row fired, because the highlight drawn by the press is still in the
    // bitmap.
    RedrawPanel(panel, platform, screenWidth);
}

bool PressPanelByKey(Panel& panel, Platform& platform, int screenWidth, uint16_t code)
{
    // Several rows share a code, and the search stops at the first. 0x49, for example, reaches "Lp
    // segs cn" and not the later rows with that key, which leaves those to the mouse.
    for (ButtonRow& row : panel.buttons.rows) {
        if (row.key == code || row.key2 == code) {
            AdvanceButton(panel, row);
            RedrawPanel(panel, platform, screenWidth);
            return true;
        }
    }
    return false;
}
