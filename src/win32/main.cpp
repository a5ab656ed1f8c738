#include <windows.h>

#include "core/startup.h"
#include "win32/application.h"
#include "win32/display.h"
#include "win32/system_services.h"
#include "win32/window_manager.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    tolvera::win32::Win32Application application(instance);
    tolvera::win32::Win32WindowManager windows;
    tolvera::win32::Win32DisplayDriver display(tolvera::win32::RunningUnderWine());
    tolvera::win32::Win32PowerRequests power;
    tolvera::win32::Win32InstanceLock instance_lock;
    return tolvera::ManagerMain({application, windows, display, power, instance_lock});
}
