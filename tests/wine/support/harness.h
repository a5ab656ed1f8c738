// The end-to-end fixture: the stand-in game and the real manager as child processes, the
// display mode reset around every case, and bounded waits on what the game sees that say, when
// they run out, what it saw last.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "common/fake_ddraw.h"
#include "common/game_states.h"
#include "common/handles.h"
#include "common/manager.h"
#include "common/pace_run.h"
#include "common/plain_window.h"
#include "common/process.h"
#include "common/readings.h"
#include "common/standin_client.h"
#include "common/standin_protocol.h"

namespace tolvera::wine {

struct Programs {
    std::wstring manager;       // the real TolveraManager.exe
    std::wstring fake_manager;  // its copy beside the test-only ddraw.dll
    std::wstring standin;
};
Programs& TestPrograms();

// The emulator that the manager under test runs under, as TOLVERA_MANAGER_EMULATED names it
// (qemu-i386 for the i686 build here, which this kernel cannot run); empty where it runs
// natively, as on a player's machine.
std::string ManagerEmulator();
// Whether this run has Wine's default Direct3D renderer: no renderer in WINE_D3D_CONFIG.
bool DefaultRenderer();

// How long a state of the game must last to count as reached, in this run: the manager's calls
// of one tick come within a few ms of each other, spread further the slower the run.
DWORD SettleMs();

// Ends a case as skipped, with `reason` printed, where the manager runs emulated and
// `condition` holds: for what only the emulation gets wrong (not its speed, which the bounds
// are scaled for), each traced to the emulator in docs/testing.md's notes on the i686 run.
// scripts/test.sh counts such cases as skipped, not passed.
#define TOLVERA_KNOWN_UNDER_EMULATION(condition, reason)                                 \
    do {                                                                                 \
        if (!::tolvera::wine::ManagerEmulator().empty() && (condition)) {                \
            GTEST_SKIP() << "known under " << ::tolvera::wine::ManagerEmulator() << ": " \
                         << (reason);                                                    \
        }                                                                                \
    } while (false)

// The Wine this test runs under, as wine_get_version gives it ("10.0"); empty outside Wine.
std::string WineVersion();

// Ends a case as skipped, with `reason` printed, under a Wine whose version begins with
// `version` ("10."): for a fault of that Wine alone, which a small program without the
// manager shows (tests/wine/wine_fault) and docs/testing.md describes. scripts/test.sh counts
// such cases as skipped, not passed.
#define TOLVERA_KNOWN_UNDER_WINE(version, reason)                                         \
    do {                                                                                  \
        if (::tolvera::wine::WineVersion().rfind((version), 0) == 0) {                    \
            GTEST_SKIP() << "known under Wine " << ::tolvera::wine::WineVersion() << ": " \
                         << (reason);                                                     \
        }                                                                                 \
    } while (false)

inline constexpr DWORD kStartTimeoutMs = kManagerStartTimeoutMs;
// How long a case watches for something that must not happen.
inline constexpr DWORD kQuietSpanMs = 1200;

// Another program's change (this one's) of the display to the fullscreen size at `bpp`:
// ChangeDisplaySettingsExW's result.
LONG ChangeToFullscreenSizeAt(DWORD bpp);

// The ways a run of the manager is ended from outside it.
enum class Ending { GameCloses, GameKilled, CloseRequest, LogOff };

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartGame(const std::wstring& standin_arguments);
    // Starts `program` (or the real manager) and waits for its hidden window.
    void LaunchManager(const std::wstring& program = {},
                       const EnvironmentChanges& environment = {});
    // The stand-in, then `manager` beside it.
    void StartGameAndManager(const std::wstring& standin_arguments = L"--signal=0,0",
                             const std::wstring& manager = {},
                             const EnvironmentChanges& environment = {});
    // Starts a manager without waiting for anything.
    ChildProcess StartManager(const std::wstring& program = {},
                              const EnvironmentChanges& environment = {});
    // Ends the run of the manager whose main window is `form`. At a log-off the manager,
    // asked first, must let the session end.
    void End(Ending ending, HWND form);

    // How the game asks for fullscreen: with its signal there from its start, or by moving its
    // signal once the manager runs beside its windowed window.
    enum class Request { AtStart, FromWindowed };
    // The game and the manager that the fixture tests (StartCase), the game asking for
    // fullscreen with its signal's top at `top`; until the game is fullscreen.
    void GoFullscreen(int top = kForbiddenTop, Request request = Request::AtStart);
    // Starts the game with `standin_arguments` and, beside it, the manager that the fixture
    // tests: here the real one.
    virtual void StartCase(const std::wstring& standin_arguments);
    // Whether the manager that took the game fullscreen is the one that the fixture tests.
    virtual testing::AssertionResult FixtureManagerActed() const;

    // Until what the game sees satisfies `condition`, or has been in `state` for SettleMs(),
    // within the player's bound `timeout_ms` as this run scales it.
    template <typename Condition>
    testing::AssertionResult WaitForGame(Condition condition, DWORD timeout_ms = kActTimeoutMs) {
        if (watch_.Until(condition, Bound(timeout_ms))) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "not seen within " << Within(timeout_ms) << "; the game sees " << Seen();
    }
    testing::AssertionResult WaitForGame(GameState state, DWORD timeout_ms = kActTimeoutMs);
    // What the game sees satisfies `condition`, or stays in `state`, throughout `span_ms`. A
    // span over which nothing may change is no bound on the player's wait, and stays as it is.
    template <typename Condition>
    testing::AssertionResult GameStays(Condition condition, DWORD span_ms = kQuietSpanMs) {
        if (watch_.Stays(condition, span_ms)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "not so throughout " << span_ms << " ms; the game sees " << Seen();
    }
    testing::AssertionResult GameStays(GameState state, DWORD span_ms = kQuietSpanMs);
    // The last reading of a wait.
    const GameReading& Last() const { return watch_.Last(); }

    testing::AssertionResult DisplayIsDesktop() const;
    // Puts the taskbar in front while the manager is held, so that the manager sees only the
    // taskbar there, and judges whether the fullscreen game stays so for kQuietSpanMs with the
    // taskbar in front; none where this desktop has no taskbar, or one that does not take the
    // foreground.
    std::optional<testing::AssertionResult> TaskbarInFrontKeepsTheGame();
    bool IsDesktopMode(const DisplayReading& display) const {
        return states_.IsDesktopMode(display);
    }

    Standin game_;
    ChildProcess manager_;
    GameStates states_;

private:
    std::string Seen() const { return Narrow(watch_.DescribeLast()); }

    GameWatch watch_{[this] { return game_.Read(); }};
};

// Cases that run the manager's copy beside the test-only ddraw.dll.
class FakeDdrawTest : public EndToEndTest {
protected:
    void SetUp() override;
    void StartWithFake(const std::wstring& standin_arguments = L"--signal=0,0");
    void StartCase(const std::wstring& standin_arguments) override;
    testing::AssertionResult FixtureManagerActed() const override;

    FakeDdraw control_;
    std::optional<ScopedDllOverride> override_;
};

}  // namespace tolvera::wine
