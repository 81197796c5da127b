// SDL events as the window procedure's messages: virtual-key codes, client
// positions as signed 16-bit values, window close as Destroy.
#include "platform/sdl/desktop.h"
#include "platform/sdl/desktop_internal.h"

namespace {

constexpr uint16_t kNoKey = 0;
constexpr uint16_t kVkF1 = 0x70, kVkF13 = 0x7C;

struct KeyCode {
    SDL_Keycode sym;
    uint16_t vk;
};

// Keys that are not letters, digits or F1 .. F24, with their virtual-key codes.
constexpr KeyCode kOtherKeys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},      {SDLK_RETURN, 0x0D},     {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10},   {SDLK_LCTRL, 0x11},      {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},     {SDLK_PAUSE, 0x13},      {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},    {SDLK_SPACE, 0x20},    {SDLK_PAGEUP, 0x21},     {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},       {SDLK_HOME, 0x24},     {SDLK_LEFT, 0x25},       {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},     {SDLK_INSERT, 0x2D},     {SDLK_DELETE, 0x2E},
    {SDLK_KP_0, 0x60},      {SDLK_KP_1, 0x61},     {SDLK_KP_2, 0x62},       {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64},      {SDLK_KP_5, 0x65},     {SDLK_KP_6, 0x66},       {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},      {SDLK_KP_9, 0x69},     {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, 0x6F}, {SDLK_PRINTSCREEN, 0x2C},
};

// The virtual-key code of a key, or kNoKey for keys the program has no code for.
uint16_t VirtualKeyOf(SDL_Keycode sym)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return uint16_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return uint16_t('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return uint16_t(kVkF1 + (sym - SDLK_F1));
    if (sym >= SDLK_F13 && sym <= SDLK_F24)
        return uint16_t(kVkF13 + (sym - SDLK_F13));
    for (const KeyCode& k : kOtherKeys)
        if (k.sym == sym)
            return k.vk;
    return kNoKey;
}

// Client positions arrive packed as two signed 16-bit values.
int16_t Client16(int v) { return int16_t(uint16_t(v)); }

bool MouseMessage(MessageKind kind, int x, int y, DesktopEvent& event)
{
    event.kind = DesktopEventKind::Message;
    event.message = Message{kind, 0, Client16(x), Client16(y)};
    return true;
}

// Folds the moves waiting right behind `e` into it, so a drag follows the
// mouse at the frame rate instead of replaying every step.
void TakeFollowingMoves(SDL_Event& e)
{
    SDL_Event next;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1
           && next.type == SDL_MOUSEMOTION
           && SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1)
        e = next;
}

} // namespace

bool PollDesktopEvent(Desktop& d, DesktopEvent& event)
{
    SDL_Event e;
    if (!SDL_PollEvent(&e))
        return false;
    event.kind = DesktopEventKind::Nothing;
    event.path.clear();
    switch (e.type) {
    case SDL_KEYDOWN: {
        // Auto-repeated downs are presses too, as held keys are.
        const uint16_t vk = VirtualKeyOf(e.key.keysym.sym);
        if (vk != kNoKey) {
            event.kind = DesktopEventKind::Message;
            event.message = Message{MessageKind::KeyDown, vk, 0, 0};
            const Uint16 mod = e.key.keysym.mod;
            event.message.modifiers = uint8_t(((mod & KMOD_SHIFT) ? KeyModifier::Shift : 0)
                                              | ((mod & KMOD_CTRL) ? KeyModifier::Control : 0));
        }
        return true;
    }
    case SDL_MOUSEMOTION:
        TakeFollowingMoves(e);
        return MouseMessage(MessageKind::MouseMove, e.motion.x, e.motion.y, event);
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
            return MouseMessage(MessageKind::LeftButtonDown, e.button.x, e.button.y, event);
        if (e.button.button == SDL_BUTTON_RIGHT)
            return MouseMessage(MessageKind::RightButtonDown, e.button.x, e.button.y, event);
        return true;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            return MouseMessage(MessageKind::LeftButtonUp, e.button.x, e.button.y, event);
        if (e.button.button == SDL_BUTTON_RIGHT)
            return MouseMessage(MessageKind::RightButtonUp, e.button.x, e.button.y, event);
        return true;
    case SDL_MOUSEWHEEL: {
        // One notch is one step; "flipped" devices report the other sign.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0)
            return true;
        notches = notches > INT16_MAX ? INT16_MAX : (notches < -INT16_MAX ? -INT16_MAX : notches);
        MouseMessage(MessageKind::MouseWheel, e.wheel.mouseX, e.wheel.mouseY, event);
        event.message.key = uint16_t(int16_t(notches));
        return true;
    }
    case SDL_QUIT:
        // The window was closed (or the process was asked to end).
        event.kind = DesktopEventKind::Message;
        event.message = Message{MessageKind::Destroy};
        return true;
    case SDL_WINDOWEVENT:
        // Without a compositor a covered part stays black until it is shown again.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            RefreshWindow(d);
        return true;
    case SDL_DROPFILE:
        if (e.drop.file) {
            event.kind = DesktopEventKind::DropFile;
            event.path = e.drop.file;
            SDL_free(e.drop.file);
        }
        return true;
    case SDL_DROPTEXT:
        SDL_free(e.drop.file);
        return true;
    default: return true;
    }
}
