/*
 * Starts the manager and takes the appearance of its main form as the sign that it is up. The form
 * is recognised by class, title and process id together, so another process's window of the same
 * name does not count. The waiting itself is done by the WaitForMainForm that takes an id and a
 * handle.
 */
#include "common/manager.h"

#include "core/identities.h"

namespace tolvera::wine {

HWND MainFormOf(const ChildProcess& manager) {
    return FindProcessWindow(kMainFormClass, kMainFormTitle, manager.Id());
}

HWND WaitForMainForm(const ChildProcess& manager, DWORD timeout_ms) {
    return WaitForMainForm(manager.Id(), manager.Handle(), timeout_ms);
}

HWND WaitForMainForm(DWORD process_id, HANDLE process, DWORD timeout_ms) {
    const auto form = [process_id] {
        return FindProcessWindow(kMainFormClass, kMainFormTitle, process_id);
    };
    // The end of the process also ends the wait, so a manager that dies at its start does not use
    // up the whole timeout.
    WaitUntil([&] { return form() != nullptr || !ProcessRunning(process); }, timeout_ms);
    return form();
}

ChildProcess LaunchManager(const std::wstring& program, const std::wstring& arguments,
                           const EnvironmentChanges& environment, std::wstring& error,
                           DWORD timeout_ms) {
    ChildProcess manager = ChildProcess::Start(program, arguments, environment, &error);
    if (!manager) {
        return {};
    }
    if (WaitForMainForm(manager, timeout_ms) == nullptr) {
        error = manager.Running() ? L"the manager's window did not appear"
                                  : L"the manager ended without its window";
        // Leaving here destroys the local `manager`, and its destructor ends a process that is
        // still running, so a failed launch leaves none behind.
        return {};
    }
    return manager;
}

}  // namespace tolvera::wine
