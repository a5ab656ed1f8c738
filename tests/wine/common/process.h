// Starting, watching and ending the processes a test program starts itself.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/handles.h"

namespace tolvera::wine {

// Under Wine a path from the Unix side ("/work/...") is reached through drive Z:.
std::wstring ToWindowsPath(std::wstring path);

// A command-line argument "--name=value" (or "--name") split at its first "=".
struct Option {
    std::wstring name;
    std::wstring value;
};
Option SplitOption(const std::wstring& arg);
std::wstring Widen(const char* text);
std::string Narrow(const std::wstring& text);

using EnvironmentChanges = std::vector<std::pair<std::wstring, std::wstring>>;

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts `program` with `arguments` (already quoted), with the environment of this
    // process changed by `changes`, and with STARTUPINFO's show command `show` (SW_HIDE,
    // SW_MAXIMIZE, ...) unless it is kNoShowCommand. Empty on failure, with the error in
    // `error`.
    static constexpr int kNoShowCommand = -1;
    static ChildProcess Start(const std::wstring& program, const std::wstring& arguments,
                              const EnvironmentChanges& changes = {}, std::wstring* error = nullptr,
                              int show = kNoShowCommand);
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process if it still runs: only processes this program started are killed.
    ~ChildProcess();

    explicit operator bool() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }
    bool Running() const;
    // Waits while pumping this thread's messages; the exit code once it has ended.
    std::optional<DWORD> WaitForExit(DWORD timeout_ms) const;
    void Kill();

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};

// Whether `process` (a handle with SYNCHRONIZE access) still runs, and its exit code once it
// has ended within `timeout_ms`, this thread's messages pumped meanwhile: for processes this
// program started and for those it only opened.
bool ProcessRunning(HANDLE process);
std::optional<DWORD> WaitForProcessExit(HANDLE process, DWORD timeout_ms);

// Holds every thread of a process this program started still for its lifetime, so that a
// test can change the desktop in steps that the process must not see one by one.
class PausedProcess {
public:
    explicit PausedProcess(DWORD process_id);
    PausedProcess(const PausedProcess&) = delete;
    PausedProcess& operator=(const PausedProcess&) = delete;
    ~PausedProcess();

    // False when some thread could not be held.
    bool Holds() const { return holds_; }

private:
    std::vector<UniqueHandle> threads_;
    bool holds_ = true;
};

// Pumps this thread's messages until `condition` holds or `timeout_ms` has passed; the
// condition's last value.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout_ms = 5000);

void PumpMessages(DWORD wait_ms);

template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (GetTickCount64() >= deadline) {
            return condition();
        }
        PumpMessages(10);
    }
    return true;
}

// True when `condition` holds throughout `span_ms`; for what must not happen.
template <typename Condition>
bool HoldsFor(Condition condition, DWORD span_ms) {
    const ULONGLONG deadline = GetTickCount64() + span_ms;
    while (GetTickCount64() < deadline) {
        if (!condition()) {
            return false;
        }
        PumpMessages(10);
    }
    return condition();
}

// True once `condition` has held throughout `settle_ms`, begun within `timeout_ms`: a state
// that the manager passes through on its way to another does not count.
template <typename Condition>
bool WaitUntilSettled(Condition condition, DWORD timeout_ms, DWORD settle_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (!WaitUntil(condition, static_cast<DWORD>(deadline > now ? deadline - now : 0))) {
            return false;
        }
        if (HoldsFor(condition, settle_ms)) {
            return true;
        }
    }
}

// The top-level window of `class_name` and `title` that process `process_id` owns.
HWND FindProcessWindow(const wchar_t* class_name, const wchar_t* title, DWORD process_id);

}  // namespace tolvera::wine
