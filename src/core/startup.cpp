#include "core/startup.h"

#include "core/identities.h"
#include "core/main_form.h"

namespace tolvera {
namespace {

constexpr bool kMainFormHidden = false;

}  // namespace

int ManagerMain(const ManagerPlatform& platform) {
    Application& application = platform.application;
    application.Initialize();
    const bool another_manager =
        platform.windows.FindTopLevel(kMainFormClass, kMainFormTitle) != kNoWindow;
    const bool game_running = platform.windows.FindTopLevel(kGameClass, kGameTitle) != kNoWindow;
    // The window check alone lets two managers started at the same moment both run.
    if (another_manager || !game_running || !platform.instance.Acquire()) {
        application.Terminate();
        return 0;
    }
    TMainForm form(FormPlatform{platform.windows, platform.display, application, platform.power},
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
