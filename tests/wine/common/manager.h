// The real manager as a child process: starting it and waiting for its hidden main window.
#pragma once

#include <windows.h>

#include <string>

#include "common/process.h"

namespace tolvera::wine {

// Wine's first process start in a prefix can take a few seconds.
inline constexpr DWORD kManagerStartTimeoutMs = 10000;

// The manager's main window (TMainForm, TolveraGameManager) among `manager`'s windows.
HWND MainFormOf(const ChildProcess& manager);

// Waits until the manager's main window is up or the manager has ended; the window, or null.
HWND WaitForMainForm(const ChildProcess& manager, DWORD timeout_ms = kManagerStartTimeoutMs);
// The same for a manager known by its id and a handle with SYNCHRONIZE access.
HWND WaitForMainForm(DWORD process_id, HANDLE process, DWORD timeout_ms = kManagerStartTimeoutMs);

// Starts `program` and waits for its main window; empty, with `error` set, when it did not
// start or has no window within the time.
ChildProcess LaunchManager(const std::wstring& program, const std::wstring& arguments,
                           const EnvironmentChanges& environment, std::wstring& error,
                           DWORD timeout_ms = kManagerStartTimeoutMs);

}  // namespace tolvera::wine
