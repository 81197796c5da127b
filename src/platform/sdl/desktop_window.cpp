// The SDL session and the one window: creation, 1:1 copies into its surface, refresh.
#include "platform/sdl/desktop.h"
#include "platform/sdl/desktop_internal.h"

#include <cstdio>

namespace {

constexpr char kWindowCaption[] = "Quarvel SSE3";
// The window's plain background, where nothing has been presented yet.
constexpr uint32_t kBackground = 0x00C0C0C0;

} // namespace

Desktop* StartDesktop()
{
    // The window surface is copied to the X server as it is; SDL's default
    // here would draw it through an OpenGL texture, which costs far more on
    // a software-rendered display and adds nothing to a 1:1 copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quarvel: cannot open the display: %s\n", SDL_GetError());
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; the
    // program would then draw into nothing until killed. Those run only when
    // asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0)) {
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (!asked || SDL_strcasestr(asked, driver) == nullptr) {
            const char* display = SDL_getenv("DISPLAY");
            std::fprintf(stderr, "quarvel: no display to open (%s); SDL_VIDEODRIVER=%s runs without one\n",
                         display && *display ? "DISPLAY cannot be opened" : "DISPLAY is not set", driver);
            SDL_Quit();
            return nullptr;
        }
    }
    return new Desktop;
}

void StopDesktop(Desktop* desktop)
{
    if (!desktop)
        return;
    if (desktop->window)
        SDL_DestroyWindow(desktop->window);
    delete desktop;
    SDL_Quit();
}

bool PrimaryScreenSize(Desktop& d, int& width, int& height)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        std::fprintf(stderr, "quarvel: cannot read the screen size: %s\n", SDL_GetError());
        return false;
    }
    width = d.screenWidth = mode.w;
    height = d.screenHeight = mode.h;
    return true;
}

bool OpenMainWindow(Desktop& d, int clientWidth, int clientHeight)
{
    // Taller than the screen on purpose: the lowest rows lie below its edge.
    d.window = SDL_CreateWindow(kWindowCaption, 0, 0, clientWidth, clientHeight, SDL_WINDOW_SHOWN);
    if (!d.window) {
        std::fprintf(stderr, "quarvel: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    d.clientWidth = clientWidth;
    d.clientHeight = clientHeight;
    // Key presses are all the program reads; no text input or input method.
    SDL_StopTextInput();
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (!surface) {
        std::fprintf(stderr, "quarvel: the window has no surface: %s\n", SDL_GetError());
        return false;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, (kBackground >> 16) & 0xFF,
                                              (kBackground >> 8) & 0xFF, kBackground & 0xFF));
    SDL_UpdateWindowSurface(d.window);
    return true;
}

void CopyToWindow(Desktop& d, const uint32_t* pixels, int width, int height, int stride, int x, int y)
{
    if (!d.window)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (!surface)
        return;
    // Clip to the surface; the source is read from the matching offset.
    int sx = 0, sy = 0;
    if (x < 0) {
        sx = -x;
        x = 0;
    }
    if (y < 0) {
        sy = -y;
        y = 0;
    }
    const int w = (x + (width - sx) > surface->w ? surface->w - x : width - sx);
    const int h = (y + (height - sy) > surface->h ? surface->h - y : height - sy);
    if (w <= 0 || h <= 0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    uint8_t* target = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch)
                      + size_t(x) * surface->format->BytesPerPixel;
    const uint32_t* source = pixels + size_t(sy) * size_t(stride) + size_t(sx);
    // Same format (XRGB8888, the usual X11 surface): row copies; otherwise SDL converts.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, source, stride * 4, surface->format->format, target,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    const SDL_Rect rect{x, y, w, h};
    SDL_UpdateWindowSurfaceRects(d.window, &rect, 1);
}

void RefreshWindow(Desktop& d)
{
    if (d.window)
        SDL_UpdateWindowSurface(d.window);
}
