/*
 * Reads /proc as ordinary files through Win32 calls and turns its text into process ids, CPU time
 * and peak memory. PrefixProcesses yields a pid list of the kind that ProcessWithArgument and
 * Wineserver search for one process. CpuNanoseconds walks a process's threads and adds up what
 * ThreadNanoseconds reads for them. Processes and threads may end at any moment, so a file that
 * cannot be opened is skipped or reported as no value. Nothing is kept between calls.
 */
#include "wine/linux_proc.h"

#include <windows.h>

#include <cstdlib>
#include <cwctype>

#include "common/handles.h"

namespace tolvera::bench {
namespace {

using tolvera::wine::UniqueHandle;

std::wstring ProcPath(int pid, const wchar_t* rest) {
    return L"Z:\\proc\\" + std::to_wstring(pid) + L"\\" + rest;
}

// Calls `visit` with the number of each entry named in digits only, which leaves out "." and ".."
// and names such as "self". A folder that cannot be listed gets no visits.
template <typename Visit>
void ForEachNumericEntry(const std::wstring& folder, Visit visit) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const wchar_t* name = entry.cFileName;
        // An empty name would pass the digit test below, whose loop would not run once. The
        // `continue` still fetches the next entry, as it jumps to the loop condition.
        if (*name == L'\0') {
            continue;
        }
        bool numeric = true;
        for (const wchar_t* c = name; *c != L'\0'; ++c) {
            numeric = numeric && std::iswdigit(*c);
        }
        if (numeric) {
            visit(std::wcstol(name, nullptr, 10));
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The pieces of `text` from `start` on, split at `separator`.
std::vector<std::string> Split(const std::string& text, char separator, std::size_t start = 0) {
    std::vector<std::string> pieces;
    // A separator at the very end adds no empty piece: "a b " gives "a" and "b". Two in a row do
    // give an empty one between them.
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The fields after the command name of a stat line; the name may hold spaces and brackets.
std::vector<std::string> StatFields(const std::string& line) {
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    // Skips the bracket and the space after it, so index 0 is field 3, the state, and field n is
    // at index n - 3.
    return Split(line, ' ', close + 2);
}

std::optional<std::uint64_t> ThreadNanoseconds(const std::wstring& task) {
    // The first number in schedstat is the time spent on the CPU in nanoseconds, and strtoull
    // stops at the space after it. A missing or empty file falls through to stat.
    if (const auto schedstat = ReadWhole(task + L"\\schedstat"); schedstat && !schedstat->empty()) {
        return std::strtoull(schedstat->c_str(), nullptr, 10);
    }
    const auto stat = ReadWhole(task + L"\\stat");
    if (!stat) {
        return std::nullopt;
    }
    // utime and stime are fields 14 and 15, that is 11 and 12 after the name and state.
    const std::vector<std::string> fields = StatFields(*stat);
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const std::uint64_t ticks = std::strtoull(fields[11].c_str(), nullptr, 10) +
                                std::strtoull(fields[12].c_str(), nullptr, 10);
    // One tick is 10 ms, so 250 ticks give 2,500,000,000 ns.
    return ticks * 10'000'000ull;  // USER_HZ is 100 on Linux
}

}  // namespace

std::optional<std::string> ReadWhole(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Lets go of the invalid value so that the wrapper does not try to close it.
        file.release();
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::vector<int> PrefixProcesses(const std::string& prefix) {
    const std::string wanted = "WINEPREFIX=" + prefix;
    std::vector<int> found;
    ForEachNumericEntry(L"Z:\\proc", [&](int pid) {
        const auto environment = ReadWhole(ProcPath(pid, L"environ"));
        if (!environment) {
            return;
        }
        // environ separates its entries with NUL. Comparing whole entries keeps a prefix /tmp/a
        // from matching /tmp/ab.
        for (const std::string& entry : Split(*environment, '\0')) {
            if (entry == wanted) {
                found.push_back(pid);
                return;
            }
        }
    });
    return found;
}

int ProcessWithArgument(const std::string& tag, const std::vector<int>& candidates) {
    for (const int pid : candidates) {
        const auto cmdline = ReadWhole(ProcPath(pid, L"cmdline"));
        if (!cmdline) {
            continue;
        }
        // Wine writes the Windows command line over the Unix one, spaces and all.
        std::string line = *cmdline;
        for (char& c : line) {
            c = c == '\0' ? ' ' : c;
        }
        for (std::size_t at = line.find(tag); at != std::string::npos;
             at = line.find(tag, at + 1)) {
            const std::size_t end = at + tag.size();
            // The tag must be bounded by spaces or the ends of the line: "run-1" is not found in
            // "run-12". After such a partial hit the search goes on one character further.
            if ((at == 0 || line[at - 1] == ' ') && (end == line.size() || line[end] == ' ')) {
                return pid;
            }
        }
    }
    return 0;
}

int Wineserver(const std::vector<int>& candidates) {
    for (const int pid : candidates) {
        const auto comm = ReadWhole(ProcPath(pid, L"comm"));
        // comm ends with a newline, so the start is compared and not the whole text.
        if (comm && comm->rfind("wineserver", 0) == 0) {
            return pid;
        }
    }
    return 0;
}

std::optional<std::uint64_t> CpuNanoseconds(int pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::wstring tasks = ProcPath(pid, L"task");
    std::uint64_t total = 0;
    bool any = false;
    ForEachNumericEntry(tasks, [&](int tid) {
        if (const auto ns = ThreadNanoseconds(tasks + L"\\" + std::to_wstring(tid))) {
            total += *ns;
            // Tells a process with no readable thread from one whose threads have used 0 ns so
            // far.
            any = true;
        }
    });
    if (!any) {
        return std::nullopt;
    }
    return total;
}

std::uint64_t PeakResidentKib(int pid) {
    const auto status = ReadWhole(ProcPath(pid, L"status"));
    if (!status) {
        return 0;
    }
    const std::size_t at = status->find("VmHWM:");
    // Skips the six characters of "VmHWM:"; strtoull then passes over the blanks and stops before
    // the unit.
    return at == std::string::npos ? 0 : std::strtoull(status->c_str() + at + 6, nullptr, 10);
}

}  // namespace tolvera::bench
