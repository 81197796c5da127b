// The window procedure: keys, wheel and mouse become panel presses, drags
// and the commands of shell/commands.cpp.
#include "shell/dispatch.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "modelling/merge_editor.h"
#include "modelling/pipe.h"
#include "scene/cleanup.h"
#include "scene/rebuild.h"
#include "shell/commands.h"
#include "shell/editor_panel.h"
#include "shell/help_text.h"
#include "shell/history.h"
#include "shell/program.h"
#include "shell/screenshot.h"
#include "shell/title.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

uint8_t StateOf(const Program& p, Row r) { return ButtonState(p.panel.buttons, r); }

bool PipeEditing(const Program& p) { return StateOf(p, Row::LongPipe) == State::PipeEdit; }

// Takes window coordinates. The panel lies along the right edge, so x is measured from
// ScreenWidth: a point exactly kPanelWidth left of that edge still counts, as does y equal to
// kPanelHeight.
bool InPanelArea(const Program& p, int16_t x, int16_t y)
{
    return int16_t(x - p.layout.ScreenWidth) >= -kPanelWidth && y <= kPanelHeight;
}

// Turns a window x into a panel x, with 0 at the panel's left edge, so ScreenWidth - kPanelWidth
// gives 0. The press and the release both use it and so agree on the button meant.
int16_t PanelX(const Program& p, int16_t x) { return int16_t(x - p.layout.ScreenWidth + kPanelWidth); }

// The comparison is made in int and the result narrowed only afterwards, so a value outside 16
// bits is still clamped to the right end.
int16_t Clamp16(int v, int lo, int hi) { return int16_t(v < lo ? lo : (v > hi ? hi : v)); }

// Only records the wish to end. HandleMessage goes on after it and still runs a command the same
// message queued.
void PostQuit(Program& p, int code)
{
    p.shell.quitPosted = true;
    p.shell.exitCode = code;
}

// The view starts one pixel in from the left and below the title strip. With a ViewWidth of 640, x
// runs from 1 to 640 and y from kTitleStripHeight on; the lower and right bounds are exclusive
// after that shift.
bool InView(const Program& p, int16_t x, int16_t y)
{
    return 1 <= x && x < p.layout.ViewWidth + 1 && kTitleStripHeight <= y && y < p.layout.ViewHeight + kTitleStripHeight;
}

bool IsLetterKey(uint16_t code) { return code >= VirtualKey::A && code <= VirtualKey::Z; }

// What a restored object still needs from the window: a selection picked on
// the object before refers to its numbering, and the editor panel shows
// the handles as they now are.
void AfterRestore(Program& p)
{
    p.edit = EditSelection{};
    // The panel is drawn again only while it is shown; when it is off, nothing here touches the
    // window.
    if (StateOf(p, Row::NextMergeEdit) == State::On) {
        RedrawEditorPanel(p.merge);
        PresentEditorPanel(p.merge, *p.platform, p.layout.ScreenWidth - kEditorSize,
                           p.layout.ScreenHeight - kEditorPanelBottomGap);
    }
}

// With Ctrl held, letters are the program's own shortcuts, never buttons.
void HandleControlLetter(Program& p, uint16_t code, bool shift)
{
    bool restored = false;
    switch (code) {
    // Ctrl+Shift+Z and Ctrl+Y do the same thing. The result tells whether an object was really put
    // back, and with nothing to undo or redo the selection is left alone below.
    case VirtualKey::Z: restored = shift ? RedoObjectChange(p) : UndoObjectChange(p); break;
    case VirtualKey::Y: restored = RedoObjectChange(p); break;
    case VirtualKey::P: SaveScreenshot(p); break;
    case VirtualKey::S:
        if (SaveAsCommand(p))
            ShowTitleNotice(p, std::string("wrote ") + p.file.savePath);
        break;
    default: break;
    }
    if (restored)
        AfterRestore(p);
}

void HandleKeyDown(Program& p, uint16_t code, uint8_t modifiers)
{
    if ((modifiers & KeyModifier::Control) && IsLetterKey(code)) {
        HandleControlLetter(p, code, (modifiers & KeyModifier::Shift) != 0);
        return;
    }
    PressPanelByKey(p.panel, *p.platform, p.layout.ScreenWidth, code);
    switch (code) {
    case VirtualKey::M: MergeOrReplaceFromDialog(p, TakeAs::Merge); break;
    case VirtualKey::N: MergeOrReplaceFromDialog(p, TakeAs::Replace); break;
    case VirtualKey::X: LoadRawTexture(p); break;
    case VirtualKey::L: ToggleFileColours(p); break;
    case VirtualKey::Escape: PostQuit(p, 0); break;
    case VirtualKey::F10: ShowText(*p.platform, kHelpCaption, ButtonHelpText().c_str()); break;
    case VirtualKey::Print: SaveScreenshot(p); break;
    default: break;
    }
}

// Each notch over the view presses "zoom in" (away from the user) or
// "zoom out" once, as its key does.
void HandleWheel(Program& p, int16_t x, int16_t y, int notches)
{
    if (!InView(p, x, y))
        return;
    // A positive count picks "zoom in". A count of zero would pick "zoom out", but the loop then
    // runs no times and the scale stays as it is.
    ButtonRow& row = RowOf(p.panel.buttons, notches > 0 ? Row::ZoomIn : Row::ZoomOut);
    for (int n = std::abs(notches); n > 0; --n) {
        AdvanceButton(p.panel, row);
        // The command runs here for each notch, so three notches inward scale by 1.2 * 1.2 * 1.2 =
        // 1.728.
        RunCommand(p, row.id);
        // The queue is emptied because the command has already run; otherwise HandleMessage would
        // run the last notch a second time.
        p.panel.PendingCommand = 0;
    }
    // Once for all the notches: the zoom rows show no state of their own.
    RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

void HandleLeftDown(Program& p, int16_t x, int16_t y)
{
    if (StateOf(p, Row::NextMergeEdit) == State::On) {
        EditorPanelPress(p, x, y);
        // A handle drag is one step, from the press to the release.
        p.history.handleDrag = p.merge.selectedHandle != 0;
        // The handles are copied after the press has selected one and before a move can shift it.
        // KeepHandleDrag compares against this copy at the release.
        if (p.history.handleDrag)
            std::memcpy(p.history.handlesBefore, p.merge.MergeHandles, sizeof p.history.handlesBefore);
    }
    // In the "cust" state a left press starts a turn. While the pipe is edited the left button
    // picks control points and the right button sets DragOrigin instead.
    if (StateOf(p, Row::Rotary) == State::RotaryCustom && !PipeEditing(p)) {
        p.input.DragOrigin[0] = x;
        p.input.DragOrigin[1] = y;
    }
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    if (1 <= x && x < W + 1 && kTitleStripHeight <= y && y < H + kTitleStripHeight) {
        // Offsets within the view, counted from 0. The bounds tested above keep vy * W + vx inside
        // a picture of W by H pixels.
        const int16_t vx = int16_t(x - 1), vy = int16_t(y - kTitleStripHeight);
        bool grabbed = false;
        if (StateOf(p, Row::SetTexArea) == State::On) {
            // The id under the mouse tells what was drawn there, so the handles are found by their
            // drawn shape and not by distance.
            const uint32_t id = p.screen.PickBuffer[vy * W + vx];
            if (id == kCorner2HandleId) {
                p.input.cornerGrab = CornerGrab::Corner2;
                grabbed = true;
            } else if (id == kCorner1HandleId) {
                p.input.cornerGrab = CornerGrab::Corner1;
                grabbed = true;
            }
        }
        // A texture-area corner wins over a mesh element or control point at the same pixel, and
        // the press goes no further.
        if (grabbed)
            return;
        if (StateOf(p, Row::EditMesh) != State::EditOff || PipeEditing(p))
            PickElement(p, vx, vy);
    }
    if (InPanelArea(p, x, y))
        PressPanelByMouse(p.panel, *p.platform, p.layout.ScreenWidth, PanelX(p, x), y);
}

// Returns false when the message ends early (an editor-panel handle drag).
bool HandleMouseMove(Program& p, int16_t x, int16_t y)
{
    // While a merge handle is held, the move belongs to it alone: no turning, scrolling or
    // dragging of an element happens in the same message.
    if (StateOf(p, Row::NextMergeEdit) == State::On && p.merge.selectedHandle != 0) {
        EditorPanelMove(p, x, y);
        return false;
    }
    // An x of 0 in DragOrigin means that no turn is under way. The button releases store that 0 to
    // end the drag.
    if ((PipeEditing(p) || StateOf(p, Row::Rotary) == State::RotaryCustom) && p.input.DragOrigin[0] != 0) {
        // The turn is the whole distance from the press, not a step since the last move, at one
        // unit per four pixels. It is kept unsigned: 40 pixels right give 10, while 8 pixels left
        // give 65528 >> 2 = 16382, which is 16384 - 2.
        p.input.DragTurn[0] = uint16_t(uint16_t(x - p.input.DragOrigin[0]) >> 2);
        p.input.DragTurn[1] = uint16_t(uint16_t(y - p.input.DragOrigin[1]) >> 2);
    }
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    if (p.input.cornerGrab != CornerGrab::None) {
        const int corner = p.input.cornerGrab == CornerGrab::Corner1 ? 0 : 1;
        // The corner follows the mouse in view coordinates but stays kHandleMargin away from the
        // edges, so a pointer that leaves the view cannot carry the handle out of reach.
        p.input.TexAreaCorners[corner][0] = float(Clamp16(x - 1, kHandleMargin, W - kHandleMargin));
        p.input.TexAreaCorners[corner][1] = float(Clamp16(y - kTitleStripHeight, kHandleMargin, H - kHandleMargin));
    }
    if (p.input.rightDragging) {
        // Last position minus the new one, so a move 5 pixels to the right passes -5. The last
        // position is updated on each move, which makes these small steps and not a total.
        const int dx = p.input.rightDragLast[0] - x, dy = p.input.rightDragLast[1] - y;
        p.input.rightDragLast[0] = x;
        p.input.rightDragLast[1] = y;
        ScrollTexture(p.materials.Texture, dx, dy);
    }
    // Only the target position is stored during the drag. The vertices themselves change at the
    // release, in CommitDrag, so the drag can become one undo step.
    if (HasSelection(p.edit)) {
        p.edit.dragCurrent[0] = Clamp16(x, kHandleMargin, W - kHandleMargin);
        p.edit.dragCurrent[1] = Clamp16(y - kTitleStripHeight, kHandleMargin, H - kHandleMargin);
    }
    return true;
}

// The object before a handle drag: as it is now, with the handles as they were.
void KeepHandleDrag(Program& p)
{
    History& h = p.history;
    if (!h.handleDrag)
        return;
    h.handleDrag = false;
    if (std::memcmp(h.handlesBefore, p.merge.MergeHandles, sizeof h.handlesBefore) == 0)
        return;
    ObjectSnapshot before;
    if (!TakeSnapshot(p, SnapshotImage::Without, before)) {
        ClearHistory(h);
        return;
    }
    std::memcpy(before.MergeHandles, h.handlesBefore, sizeof before.MergeHandles);
    KeepObjectStep(p, std::move(before));
}

void HandleLeftUp(Program& p, int16_t x, int16_t y)
{
    KeepHandleDrag(p);
    p.merge.selectedHandle = 0;
    // While the pipe is edited, DragOrigin belongs to the right button, so letting go of the left
    // one must not end that turn.
    if (!PipeEditing(p))
        p.input.DragOrigin[0] = 0;
    p.input.cornerGrab = CornerGrab::None;
    if (HasSelection(p.edit)) {
        // If the step cannot be opened, the move is not carried out, and the selection is still
        // dropped below, so the element stays where it was.
        if (BeginObjectChange(p)) {
            CommitDrag(p, x, int16_t(y - kTitleStripHeight));
            // Texture coordinates follow from the positions, so they are made again after the move
            // and inside the same step.
            ComputeTexCoords(p.mesh, StateOf(p, Row::TexMapping));
            EndObjectChange(p);
        }
        p.edit = EditSelection{};
    }
    if (InPanelArea(p, x, y))
        ReleasePanelByMouse(p.panel, *p.platform, p.layout.ScreenWidth, PanelX(p, x), y);
    else
        RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

} // namespace

void HandleMessage(Program& p, const Message& m)
{
    const CommandScope command(*p.platform);
    switch (m.kind) {
    case MessageKind::KeyDown: HandleKeyDown(p, m.key, m.modifiers); break;
    case MessageKind::MouseWheel: HandleWheel(p, m.x, m.y, int16_t(m.key)); break;
    case MessageKind::LeftButtonDown: HandleLeftDown(p, m.x, m.y); break;
    case MessageKind::MouseMove:
        if (!HandleMouseMove(p, m.x, m.y)) {
            p.panel.PendingCommand = 0;
            return;
        }
        break;
    case MessageKind::LeftButtonUp: HandleLeftUp(p, m.x, m.y); break;
    case MessageKind::RightButtonDown:
        if (PipeEditing(p)) {
            p.input.DragOrigin[0] = m.x;
            p.input.DragOrigin[1] = m.y;
        }
        p.input.rightDragging = true;
        p.input.rightDragLast[0] = m.x;
        p.input.rightDragLast[1] = m.y;
        break;
    case MessageKind::RightButtonUp:
        p.input.rightDragging = false;
        if (PipeEditing(p))
            p.input.DragOrigin[0] = 0;
        break;
    case MessageKind::Destroy: PostQuit(p, 0); break;
    }
    if (p.panel.PendingCommand != 0) {
        const int id = p.panel.PendingCommand;
        RunCommand(p, id);
        p.panel.PendingCommand = 0;
    }
}
