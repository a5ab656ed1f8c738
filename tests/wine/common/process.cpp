/*
 * Starts, watches, pauses and ends processes for the test programs, and converts the paths, text
 * and options they exchange. A ChildProcess owns its process outright: destroying the object or
 * assigning over it ends a process that still runs. Running, WaitForExit and Kill all rest on
 * ProcessRunning, a wait on the handle with no timeout. PausedProcess likewise ties the suspension
 * of another process's threads to its own lifetime.
 */
#include "common/process.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>

namespace tolvera::wine {

std::wstring ToWindowsPath(std::wstring path) {
    // Wine's drive Z: is by default the Unix root, so /home/a becomes Z:\home\a. A relative path
    // such as a/b has no drive letter and keeps its slashes.
    if (!path.empty() && path.front() == L'/') {
        path.insert(0, L"Z:");
    }
    if (path.size() > 1 && path[1] == L':') {
        std::replace(path.begin(), path.end(), L'/', L'\\');
    }
    return path;
}

std::wstring Widen(const char* text) {
    // Given -1 as the length, the call counts the terminator too: "abc" gives 4, and the last
    // character is cut off below. A failed conversion gives 0; raising that to 1 makes the result
    // an empty string instead of letting the size wrap.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

namespace {

// Windows ignores case in the names of environment variables, so a change to PATH has to replace
// an entry spelled Path.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// A Unicode environment block: this process's variables with `changes` applied.
std::wstring BuildEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW(); block != nullptr) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        std::erase_if(entries, [&name](const std::wstring& entry) {
            // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose
            // names begin with an equals sign.
            const std::size_t equals = entry.find(L'=', 1);
            return equals != std::wstring::npos && SameName(entry.substr(0, equals), name);
        });
        // The old entry is gone by now, so when a name occurs twice in `changes` the later value
        // wins.
        entries.push_back(name + L"=" + value);
    }
    std::wstring result;
    for (const std::wstring& entry : entries) {
        result += entry;
        result.push_back(L'\0');
    }
    // Each entry has brought its own null; this extra one ends the block.
    result.push_back(L'\0');
    return result;
}

}  // namespace

ChildProcess ChildProcess::Start(const std::wstring& program, const std::wstring& arguments,
                                 const EnvironmentChanges& changes, std::wstring* error, int show) {
    // The quotes keep a path with spaces in one piece. `arguments` is appended as it is, so its
    // own quoting is up to the caller.
    std::wstring command_line = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        command_line += L" " + arguments;
    }
    std::wstring environment;
    if (!changes.empty()) {
        environment = BuildEnvironment(changes);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (show != kNoShowCommand) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION info{};
    // On a loaded machine Wine now and then reports ERROR_INTERNAL_ERROR for a new process
    // that did not get through its start-up; a second try starts it.
    constexpr int kTries = 3;
    DWORD failure = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // CreateProcessW may write into the command line, so it needs a modifiable buffer. A null
        // environment lets the child inherit this process's variables.
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                           CREATE_UNICODE_ENVIRONMENT,
                           environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                           &info)) {
            failure = ERROR_SUCCESS;
            break;
        }
        failure = GetLastError();
        // Any other error is final at once; after three internal errors the last one is reported
        // below.
        if (failure != ERROR_INTERNAL_ERROR) {
            break;
        }
        Sleep(100);
    }
    if (failure != ERROR_SUCCESS) {
        if (error != nullptr) {
            *error =
                L"CreateProcessW(" + program + L") failed with error " + std::to_wstring(failure);
        }
        return {};
    }
    CloseHandle(info.hThread);
    ChildProcess child;
    child.process_.reset(info.hProcess);
    child.id_ = info.dwProcessId;
    return child;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The old process must be ended while its handle is still held; after the move nothing
        // here could reach it.
        Kill();
        process_ = std::move(other.process_);
        id_ = other.id_;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    Kill();
}

bool ChildProcess::Running() const {
    return ProcessRunning(process_.get());
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeout_ms) const {
    return WaitForProcessExit(process_.get(), timeout_ms);
}

bool ProcessRunning(HANDLE process) {
    // A process handle becomes signalled when the process ends, so a timeout means it still runs.
    // A null handle counts as not running.
    return process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> WaitForProcessExit(HANDLE process, DWORD timeout_ms) {
    // Null is tested first because ProcessRunning calls it "not running", which would pass for an
    // exit.
    if (process == nullptr ||
        !WaitUntil([process] { return !ProcessRunning(process); }, timeout_ms)) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

void ChildProcess::Kill() {
    if (Running()) {
        TerminateProcess(process_.get(), 1);
        // TerminateProcess returns before the process is gone, so up to 5 s are allowed for it to
        // end.
        WaitForSingleObject(process_.get(), 5000);
    }
}

PausedProcess::PausedProcess(DWORD process_id) {
    const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // The snapshot call reports failure as INVALID_HANDLE_VALUE, not null; turning it into null
    // lets the test below see it.
    const UniqueHandle snapshot(taken == INVALID_HANDLE_VALUE ? nullptr : taken);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!snapshot || !Thread32First(snapshot.get(), &entry)) {
        holds_ = false;
        return;
    }
    do {
        // A thread snapshot covers the whole system whatever process id it was given, so the owner
        // is checked here.
        if (entry.th32OwnerProcessID != process_id) {
            continue;
        }
        UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        // The result is the previous suspend count, so 0 is a success and only -1 a failure.
        if (thread && SuspendThread(thread.get()) != static_cast<DWORD>(-1)) {
            threads_.push_back(std::move(thread));
        } else {
            holds_ = false;
        }
    } while (Thread32Next(snapshot.get(), &entry));
    // An id without threads, such as that of an ended process, holds nothing. If just some threads
    // could be suspended, holds_ is false but those stay suspended until the destructor.
    holds_ = holds_ && !threads_.empty();
}

PausedProcess::~PausedProcess() {
    for (const UniqueHandle& thread : threads_) {
        // Undoes exactly one suspension per thread, so a thread that was already suspended by
        // someone else stays so.
        ResumeThread(thread.get());
    }
}

void PumpMessages(DWORD wait_ms) {
    // With no handles to wait for, this is a sleep that an arriving message cuts short.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait_ms, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

HWND FindProcessWindow(const wchar_t* class_name, const wchar_t* title, DWORD process_id) {
    HWND window = nullptr;
    // Passing the last hit back in continues the search behind it, which steps over windows of
    // other processes with the same class and title.
    while ((window = FindWindowExW(nullptr, window, class_name, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id) {
            return window;
        }
    }
    return nullptr;
}

Option SplitOption(const std::wstring& arg) {
    // Only the first equals sign splits, so --out=a=b gives --out and a=b. Without one, substr
    // takes the whole text, and --x and --x= come out alike.
    const std::size_t equals = arg.find(L'=');
    return Option{arg.substr(0, equals),
                  equals == std::wstring::npos ? std::wstring() : arg.substr(equals + 1)};
}

}  // namespace tolvera::wine
