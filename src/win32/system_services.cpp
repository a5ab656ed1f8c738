#include "win32/system_services.h"

#include "core/identities.h"

namespace tolvera::win32 {

bool Win32InstanceLock::Acquire() {
    mutex_.reset(CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    // A mutex that exists already, or that we may not open, belongs to another manager.
    if (!mutex_ || GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex_.reset();
        return false;
    }
    return true;
}

void Win32PowerRequests::KeepDisplayOn(bool on) {
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
}

}  // namespace tolvera::win32
