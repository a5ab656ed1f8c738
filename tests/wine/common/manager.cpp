#include "common/manager.h"

#include "core/identities.h"

namespace tolvera::wine {

HWND MainFormOf(const ChildProcess& manager) {
    return FindProcessWindow(kMainFormClass, kMainFormTitle, manager.Id());
}

HWND WaitForMainForm(const ChildProcess& manager, DWORD timeout_ms) {
    WaitUntil([&] { return MainFormOf(manager) != nullptr || !manager.Running(); }, timeout_ms);
    return MainFormOf(manager);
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
        return {};
    }
    return manager;
}

}  // namespace tolvera::wine
