#include "core/startup.h"

#include "core/identities.h"
#include "core/main_form.h"

namespace tolvera {
namespace {

constexpr bool kMainFormHidden = false;

// A process takes an awareness only before its first window, and a window is made in its
// thread's. From Windows 10 1607 on the main window is made in the game window's coordinates, and
// Windows runs every tick, a call of its procedure, in them; the process takes the screen's own
// pixels, in which the manager's other threads work: Wine's DirectDraw puts the game window over
// the whole screen from a thread of its own, and the whole screen is the screen only in its own
// pixels. Windows 8.1 to 10 1511 give awareness to a process alone: the manager takes the
// game's. Before 8.1 nothing can be learnt of the game, and the manager reads as an unaware
// program.
void TakeGameAwareness(const ManagerPlatform& platform, WindowHandle game) {
    if (const DpiContext context = platform.dpi.WindowContext(game); context != kNoDpiContext) {
        platform.dpi.AdoptProcessAwareness(ProcessDpiAwareness::PerMonitorAware);
        platform.dpi.AdoptThreadContext(context);
        return;
    }
    const std::optional<ProcessDpiAwareness> awareness =
        platform.dpi.ProcessAwareness(platform.windows.WindowProcess(game));
    if (awareness.has_value()) {
        platform.dpi.AdoptProcessAwareness(*awareness);
    }
}

}  // namespace

int ManagerMain(const ManagerPlatform& platform) {
    Application& application = platform.application;
    application.Initialize();
    const bool another_manager =
        platform.windows.FindTopLevel(kMainFormClass, kMainFormTitle) != kNoWindow;
    const WindowHandle game = platform.windows.FindTopLevel(kGameClass, kGameTitle);
    // The window check alone lets two managers started at the same moment both run.
    if (another_manager || game == kNoWindow || !platform.instance.Acquire()) {
        application.Terminate();
        return 0;
    }
    TakeGameAwareness(platform, game);
    TMainForm form(
        FormPlatform{platform.windows, platform.display, application, platform.power, platform.dpi},
        platform.economies);
    // Without its window no tick would ever run, and the manager would sit unseen holding the
    // mutex that keeps every later manager out.
    if (!application.CreateForm(form)) {
        platform.instance.Release();
        application.Terminate();
        return 0;
    }
    application.SetShowMainForm(kMainFormHidden);
    application.Run();
    application.Halt();
    return 0;
}

}  // namespace tolvera
