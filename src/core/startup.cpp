#include "core/startup.h"

#include "core/identities.h"
#include "core/main_form.h"

namespace tolvera {
namespace {

constexpr bool kMainFormHidden = false;

// Windows 8.1 to 10 1511 give awareness to a process alone, and only before its first window: the
// manager takes the game's, so that it reads the game's windows in the game's coordinates (the
// form takes each game window's own where the thread can, from 10 1607 on). Before 8.1 nothing
// can be learnt of the game, and the manager reads as an unaware program.
void TakeGameAwareness(const ManagerPlatform& platform, WindowHandle game) {
    if (platform.dpi.WindowContext(game) != kNoDpiContext) {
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
