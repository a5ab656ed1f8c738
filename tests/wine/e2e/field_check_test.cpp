// The field check as an integrator runs it: tolvera_standin.exe --check in a folder of its own,
// with the manager beside it or already running, and the report it leaves there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identities.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kCheckTimeoutMs = 120000;
constexpr wchar_t kStandinName[] = L"tolvera_standin.exe";

// A fresh folder in the temporary folder holding copies of `programs`; removed with all it
// holds.
class ProgramFolder {
public:
    explicit ProgramFolder(std::initializer_list<std::wstring> programs) {
        static int count = 0;
        wchar_t temp[MAX_PATH]{};
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"tolvera-check-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(++count) + L"\\";
        ok_ = CreateDirectoryW(path_.c_str(), nullptr) != FALSE;
        for (const std::wstring& program : programs) {
            const std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
            ok_ = ok_ && CopyFileW(program.c_str(), Beside(name).c_str(), TRUE);
        }
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    ~ProgramFolder() {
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

    bool ok() const { return ok_; }
    std::wstring Beside(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
    bool ok_ = false;
};

bool HasWord(const std::string& line, const std::string& word) {
    return (" " + line + " ").find(" " + word + " ") != std::string::npos;
}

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
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

// Every step of the sequence, in order.
const char* const kSteps[] = {"1",  "2",  "3",  "4a", "4b", "4c", "4d", "5a",
                              "5b", "5c", "5d", "5e", "6a", "6b", "6c", "7"};
// The facts behind the ways Windows may differ from Wine.
const char* const kFacts[] = {"windows",
                              "dpi",
                              "scale",
                              "dpi awareness",
                              "screen",
                              "signal",
                              "monitors",
                              "monitor",
                              "game's monitor",
                              "frame metrics",
                              "game window frame",
                              "taskbar",
                              "timer resolution",
                              "other game windows",
                              "bounds"};

// One run of the check and the report it left.
class CheckRun {
public:
    // Runs the check from `folder`; its exit code, or none if it did not end in time.
    std::optional<DWORD> Run(const ProgramFolder& folder, const std::wstring& arguments = {},
                             const EnvironmentChanges& environment = {}) {
        std::wstring error;
        process_ = ChildProcess::Start(
            folder.Beside(kStandinName),
            L"--check --bound-factor=" + std::to_wstring(BoundFactor()) + L" " + arguments,
            environment, &error);
        EXPECT_TRUE(process_) << Narrow(error);
        const std::optional<DWORD> code = process_.WaitForExit(Bound(kCheckTimeoutMs));
        std::string text;
        if (std::FILE* file = _wfopen(folder.Beside(L"tolvera-check.txt").c_str(), L"rb")) {
            char buffer[4096];
            for (std::size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
                text.append(buffer, read);
            }
            std::fclose(file);
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            report_.lines.push_back(line);
        }
        return code;
    }

    const CheckReport& report() const { return report_; }

    // Every step is in the report, and those in `failing` failed while the others passed.
    void ExpectOutcomes(const std::vector<std::string>& failing = {}) const {
        for (const char* number : kSteps) {
            const std::optional<std::string> step = report_.Step(number);
            ASSERT_TRUE(step.has_value()) << "no step " << number << "\n" << report_.Text();
            const bool fails = std::find(failing.begin(), failing.end(), number) != failing.end();
            EXPECT_TRUE(HasWord(*step, fails ? "FAIL" : "PASS")) << *step << "\n" << report_.Text();
        }
    }

private:
    ChildProcess process_;
    CheckReport report_;
};

class FieldCheck : public EndToEndTest {
protected:
    CheckRun check_;
    const CheckReport& report_ = check_.report();
};

class FieldCheckWithFake : public FakeDdrawTest {
protected:
    CheckRun check_;
    const CheckReport& report_ = check_.report();
};

TEST_F(FieldCheck, StartsTheManagerBesideItAndPassesEveryStep) {
    const ProgramFolder folder({TestPrograms().manager, TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 0u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("PASS", 0), 0u) << report_.Text();
    check_.ExpectOutcomes();
    EXPECT_EQ(report_.Value("manager").value_or("").rfind(
                  "started by the check: " + Narrow(folder.Beside(L"TolveraManager.exe")), 0),
              0u)
        << report_.Text();
    for (const char* fact : kFacts) {
        EXPECT_TRUE(report_.Value(fact).has_value()) << "no fact " << fact << "\n"
                                                     << report_.Text();
    }
    EXPECT_EQ(report_.Value("other game windows"), "none");
    EXPECT_FALSE(ReadManager().found) << "the manager outlived the check";
    EXPECT_TRUE(DisplayIsDesktop());
}

// A game window without its signal window keeps a manager running, waiting for a game that it
// can link to: here the check's.
TEST_F(FieldCheck, UsesTheManagerThatAlreadyRuns) {
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--no-signal"));
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 0u);
    check_.ExpectOutcomes();
    const std::string manager = report_.Value("manager").value_or("");
    EXPECT_EQ(manager.rfind("already running: ", 0), 0u) << report_.Text();
    EXPECT_NE(manager.find("pid " + std::to_string(manager_.Id())), std::string::npos) << manager;
    EXPECT_EQ(report_.Value("other game windows")
                  .value_or("")
                  .rfind("1, of process " + std::to_string(game_.Process().Id()), 0),
              0u)
        << report_.Text();
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u)
        << "the manager did not end with the game";
}

TEST_F(FieldCheck, WithoutAManagerFailsAtTheStartAndSaysWhy) {
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(check_.Run(folder), 1u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("FAIL: 1 of 1 steps", 0), 0u)
        << report_.Text();
    EXPECT_TRUE(HasWord(report_.Step("1").value_or(""), "FAIL")) << report_.Text();
    EXPECT_NE(report_.Text().find("put TolveraManager.exe beside the check"), std::string::npos)
        << report_.Text();
    EXPECT_FALSE(report_.Step("2").has_value());
    EXPECT_TRUE(DisplayIsDesktop());
}

// The mode is refused once the game is fullscreen: the returns fail and the report says so,
// the check still ends, and it leaves the desktop in its own mode.
TEST_F(FieldCheckWithFake, AModeRefusedAfterTheFirstRequestFailsTheReturns) {
    const ProgramFolder folder({TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    std::atomic<bool> ended = false;
    std::thread refuse([this, &ended] {
        // The check's game is the only one.
        const auto fullscreen = [this] {
            const HWND game = FindWindowW(kGameClass, kGameTitle);
            return game != nullptr && states_.IsFullscreen(ReadGame(game, nullptr));
        };
        // Once the first request is done: under Wine the game looks fullscreen a moment before
        // the manager's own calls for it are over, and on a slow machine well before. The
        // manager tests its level only once it has made them.
        if (WaitUntilSettled([&] { return (fullscreen() && control_->tests > 0) || ended; },
                             Bound(kCheckTimeoutMs), SettleMs()) &&
            !ended) {
            control_->display_mode_result = DDERR_INVALIDMODE;
        }
    });
    const std::optional<DWORD> code =
        check_.Run(folder, L"--manager=" + TestPrograms().fake_manager, control_.Environment());
    ended = true;
    refuse.join();
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(report_.Value("result").value_or("").rfind("FAIL", 0), 0u) << report_.Text();
    for (const char* number : {"1", "2", "3"}) {
        EXPECT_TRUE(HasWord(report_.Step(number).value_or(""), "PASS")) << report_.Text();
    }
    EXPECT_TRUE(HasWord(report_.Step("4b").value_or(""), "FAIL")) << report_.Text();
    EXPECT_TRUE(report_.Step("7").has_value()) << report_.Text();
    EXPECT_TRUE(DisplayIsDesktop());
}

}  // namespace
}  // namespace tolvera::wine
