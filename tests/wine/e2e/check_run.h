// The field check as the tests run it: tolvera_standin.exe --check in a folder of its own, and
// the report it leaves there.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"

namespace tolvera::wine {

inline constexpr DWORD kCheckTimeoutMs = 120000;
inline constexpr wchar_t kStandinName[] = L"tolvera_standin.exe";

// A fresh folder in the temporary folder holding copies of `programs`; removed with all it
// holds. Wine gives a prefix's processes the same ids run after run, so a killed run's folder of
// the same name is removed first.
class ProgramFolder {
public:
    explicit ProgramFolder(std::initializer_list<std::wstring> programs) {
        static int count = 0;
        wchar_t temp[MAX_PATH]{};
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"tolvera-check-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(++count) + L"\\";
        Remove();
        ok_ = CreateDirectoryW(path_.c_str(), nullptr) != FALSE;
        for (const std::wstring& program : programs) {
            const std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
            ok_ = ok_ && CopyFileW(program.c_str(), Beside(name).c_str(), TRUE);
        }
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    ~ProgramFolder() { Remove(); }

    bool ok() const { return ok_; }
    std::wstring Beside(const std::wstring& name) const { return path_ + name; }

private:
    void Remove() const {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Beside(L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW(Beside(found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path_.c_str());
    }

    std::wstring path_;
    bool ok_ = false;
};

// Every step of the sequence, in order.
inline const char* const kSteps[] = {"1",  "2",  "3",  "4a", "4b", "4c", "4d", "5a",
                                     "5b", "5c", "5d", "5e", "6a", "6b", "6c", "7"};
// `word` stands in `line` between spaces or at its ends.
bool HasWord(const std::string& line, const std::string& word);

// tolvera-check.txt, line by line.
struct CheckReport {
    std::vector<std::string> lines;

    // The rest of the line that begins with `label` and spaces.
    std::optional<std::string> Value(const std::string& label) const {
        for (const std::string& line : lines) {
            if (line.rfind(label + " ", 0) == 0) {
                return line.substr(line.find_first_not_of(' ', label.size()));
            }
        }
        return std::nullopt;
    }
    // The heading of step `number`: "4b  back, restored first   PASS   291 ms [2000]".
    std::optional<std::string> Step(const std::string& number) const { return Value(number); }
    // The rest of step `number`'s first detail line that begins with `label` and a space.
    std::optional<std::string> Detail(const std::string& number, const std::string& label) const;
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

// One run of the check and the report it left.
class CheckRun {
public:
    // Runs the check from `folder`; its exit code, or none if it did not end in time.
    std::optional<DWORD> Run(const ProgramFolder& folder, const std::wstring& arguments = {},
                             const EnvironmentChanges& environment = {});
    const CheckReport& report() const { return report_; }

    // Every step is in the report, and those in `failing` failed while the others passed.
    void ExpectOutcomes(const std::vector<std::string>& failing = {}) const;

private:
    ChildProcess process_;
    CheckReport report_;
};

}  // namespace tolvera::wine
