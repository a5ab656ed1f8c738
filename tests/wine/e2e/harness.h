// The end-to-end fixture: the stand-in game and the real manager as child processes, the
// display mode reset around every case, and bounded waits on what the game sees.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "common/fake_ddraw_control.h"
#include "common/handles.h"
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

inline constexpr DWORD kStartTimeoutMs = kStandinStartTimeoutMs;
inline constexpr DWORD kActTimeoutMs = 5000;
// How long a case watches for something that must not happen.
inline constexpr DWORD kQuietSpanMs = 1200;

// A window of the test program's own, to put another program in front of the game.
class OtherProgram {
public:
    OtherProgram();
    bool TakeForeground() const;

private:
    UniqueWindow window_;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in, then `manager` (or the real one) beside it, and waits for the
    // manager's hidden window.
    void StartGameAndManager(const std::wstring& standin_arguments = L"--signal=0,0",
                             const std::wstring& manager = {},
                             const EnvironmentChanges& environment = {});
    ChildProcess StartManager(const std::wstring& program = {},
                              const EnvironmentChanges& environment = {});
    HWND MainFormOf(const ChildProcess& manager) const;

    // Waits until the game's own reading satisfies `condition`; the last reading is kept in
    // last_ for the failure message.
    template <typename Condition>
    bool WaitForGame(Condition condition, DWORD timeout_ms = kActTimeoutMs) {
        return WaitUntil(
            [&] {
                const std::optional<GameReading> reading = game_.Read();
                if (reading.has_value()) {
                    last_ = *reading;
                }
                return reading.has_value() && condition(*reading);
            },
            timeout_ms);
    }
    template <typename Condition>
    bool GameStays(Condition condition, DWORD span_ms = kQuietSpanMs) {
        return HoldsFor(
            [&] {
                const std::optional<GameReading> reading = game_.Read();
                if (reading.has_value()) {
                    last_ = *reading;
                }
                return reading.has_value() && condition(*reading);
            },
            span_ms);
    }
    std::string Last() const { return Narrow(Describe(last_)); }

    // Exclusive fullscreen as the player sees it.
    bool IsFullscreen(const GameReading& reading) const;
    bool IsWindowed(const GameReading& reading) const;
    bool IsDesktopMode(const DisplayReading& display) const { return display == desktop_; }
    bool DisplayIsDesktop() const { return ReadDisplay() == desktop_; }
    bool DisplayIsFullscreen() const;

    Standin game_;
    ChildProcess manager_;
    DisplayReading desktop_;
    RECT fullscreen_placement_{};
    RECT windowed_placement_{};
    GameReading last_{};
};

// Makes Wine prefer a ddraw.dll beside the program named `exe_name` to its own while it
// lives. Wine 8 takes WINEDLLOVERRIDES from the environment that it inherited on the Unix
// side, not from the block a Windows parent passes to CreateProcessW, so the override is set
// per program in the prefix's AppDefaults instead. Windows itself ignores the key.
class ScopedDllOverride {
public:
    ScopedDllOverride(const std::wstring& exe_name, const wchar_t* dll, const wchar_t* order);
    ScopedDllOverride(const ScopedDllOverride&) = delete;
    ScopedDllOverride& operator=(const ScopedDllOverride&) = delete;
    ~ScopedDllOverride();
    bool Set() const { return set_; }

private:
    std::wstring key_;
    std::wstring dll_;
    bool set_ = false;
};

// Cases that run the manager's copy beside the test-only ddraw.dll.
class FakeDdrawTest : public EndToEndTest {
protected:
    void SetUp() override;
    EnvironmentChanges FakeEnvironment() const;
    void StartWithFake(const std::wstring& standin_arguments = L"--signal=0,0");

    std::wstring control_name_;
    SharedBlock<FakeDdrawControl> control_;
    std::optional<ScopedDllOverride> override_;
};

}  // namespace tolvera::wine
