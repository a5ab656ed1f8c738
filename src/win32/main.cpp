/*
 * Builds the Win32 side of the manager on the stack and hands it to ManagerMain, whose result is
 * the exit code.
 */
#include <windows.h>

#include "core/startup.h"
#include "win32/application.h"
#include "win32/dpi_awareness.h"
#include "win32/system_services.h"
#include "win32/window_manager.h"
#include "win32/wine/wine_services.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace tolvera::win32;
    Win32Application application(instance);
    Win32WindowManager windows;
    // Constructed from windows, so declared after it and destroyed before it.
    SystemDisplay display(windows);
    Win32PowerRequests power;
    Win32InstanceLock instance_lock;
    Win32DpiAwareness dpi;
    return tolvera::ManagerMain(
        {application, windows, display.driver(), power, instance_lock, dpi});
}
