// What the manager does only under Wine, in one place: a DirectDraw driver around the real one,
// chosen at start by RunningUnderWine. Its decisions are portable and tested on the simulated
// desktop; what only Wine needs of the platform is behind WineServices (src/win32/wine).
//
// Why, all of it measured under Wine 8 (wine64, Xvfb, a virtual desktop):
// - With Wine's default (OpenGL) Direct3D renderer, DirectDraw cannot draw into a window of
//   another process. For an object whose level names the game's window it leaves a window on
//   its rendering thread that never handles messages, and every display mode change made by
//   anyone in the next 5 s waited 4 s on it for the WM_DISPLAYCHANGE broadcast: each
//   fullscreen request, return and renewal took about 4.4 s. So the normal level names no
//   window (Wine then draws to a hidden window of its own, which answers), and the fullscreen
//   mode is set before the exclusive level is taken, while the object has no such window.
// - Every mode change broadcasts WM_DISPLAYCHANGE and waits up to 2 s for each window whose
//   thread does not answer: a game that stopped answering held the manager in the release of
//   its exclusive object for as long as it did not answer (3.6 to 4 s of a 4 s stop), though
//   the mode itself came back at once. So for a game that does not answer the object changes
//   the mode itself, on a thread of its own (ChangeModeAside), before DirectDraw would;
//   DirectDraw then finds the display in that mode and skips its own change and broadcast.
// - Taking and giving up the exclusive level, Wine changes the game window's style and place
//   from a thread of its own that nothing waits for; the object waits for it, or that thread's
//   change could come after the manager's placement or its own style and undo it. Wine 8 names
//   none of its threads (GetThreadDescription answers an empty name), so Wine's are the threads
//   of wined3d.dll started during the call. On two busy cores such a thread outlived 100 ms.
//   For a game that does not answer that thread cannot end, and the object does not wait.
// - Wine's DirectDraw reports no other program's mode change (Windows' answers the level test
//   with DDERR_WRONGMODE), and since Wine 10 every process sees such a change, the game too:
//   another program's 800 x 600 at 16 bpp stayed. Wine 8 shows it only to the program that made
//   it. So an exclusive object reads the current mode in every kModeLookEvery-th level test
//   that Wine passes and reports any other mode as DDERR_WRONGMODE; the read costs no wineserver
//   round trip under Wine 10 but twelve under Wine 8, too many for every tick.
// - At the level Wine makes the game window a popup (no frame, no caption; the placement goes
//   by the frame the window has), and on release gives its style back only if the window is as
//   minimized or maximized as when the level was taken; after a switch away and back it often
//   is not, and the game would stay without its frame. The object gives the style back itself
//   then, while the game answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/platform.h"

namespace tolvera {

struct ScreenMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bpp = 0;
    std::uint32_t refresh = 0;
};

class WineServices {
public:
    virtual ~WineServices() = default;
    // Takes note of the threads that exist now, before a call of Wine's DirectDraw that may
    // start threads of its own to change another thread's window.
    virtual void NoteThreads() = 0;
    // Until the threads started since NoteThreads on which Wine's DirectDraw changes another
    // thread's window have ended, or `timeout` has passed; true when none is left.
    virtual bool AwaitWindowStateThreads(std::chrono::milliseconds timeout) = 0;
    // ChangeDisplaySettingsExW to `mode` (the registry's when empty) on a thread of its own,
    // which then waits for the broadcast, and returns once the display is in the mode; false
    // when it cannot be set.
    virtual bool ChangeModeAside(const std::optional<ScreenMode>& mode) = 0;
    // The display's current mode (EnumDisplaySettingsW); none when it cannot be read.
    virtual std::optional<ScreenMode> CurrentMode() = 0;
};

class WineDisplayDriver final : public DisplayDriver {
public:
    WineDisplayDriver(DisplayDriver& inner, WindowManager& windows, WineServices& wine)
        : inner_(inner), windows_(windows), wine_(wine) {}
    HResult Create(std::unique_ptr<DisplayObject>& out) override;

private:
    DisplayDriver& inner_;
    WindowManager& windows_;
    WineServices& wine_;
};

}  // namespace tolvera
