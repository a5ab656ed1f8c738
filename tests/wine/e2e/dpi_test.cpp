// A desktop scaled to 150 % under Wine 10, which scales DPI-unaware programs as Windows does: the
// real manager beside a DPI-unaware stand-in and beside a per-monitor-aware one. The first
// request, a put-back, the returns and a windowed request, each judged from what the game sees
// in its own pixels: the request acted on, the fullscreen client area exactly the screen, the
// windowed client area 800 x 600 at (100, 100). Runs only in the groups whose prefix has
// LogPixels set (TOLVERA_WINE_LOGPIXELS), and checks that the scale and the stand-in's
// awareness are what the case is about.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "common/dpi.h"
#include "core/identities.h"
#include "e2e/check_run.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

using GetDpiForSystemFunction = UINT WINAPI();

// Long enough for a renewal or a late change of Wine's own to show.
constexpr DWORD kSettledMs = 1500;

enum class Way {
    FirstRequest,
    PutBackAfterAMove,
    ReturnRestoredFirst,
    ReturnWithoutARestore,
    WindowedRequest
};

struct ScaledCase {
    const char* name;
    DpiKind game;
    Way way;
};

void PrintTo(const ScaledCase& c, std::ostream* out) {
    *out << c.name;
}

// The DPI the group's prefix was given, and the system's as a DPI-aware thread reads it.
std::optional<UINT> GroupDpi() {
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"TOLVERA_WINE_LOGPIXELS", text, 16);
    return length > 0 && length < 16 ? std::optional<UINT>(std::wcstoul(text, nullptr, 10))
                                     : std::nullopt;
}

std::optional<UINT> SystemDpi() {
    auto* system = reinterpret_cast<GetDpiForSystemFunction*>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    if (system == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::wstring> dpi =
        ReadAs(DpiKind::PerMonitor, [system] { return std::to_wstring(system()); });
    return dpi ? std::optional<UINT>(std::wcstoul(dpi->c_str(), nullptr, 10)) : std::nullopt;
}

class OnScaledDesktop : public EndToEndTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EndToEndTest::SetUp());
        const std::optional<UINT> wanted = GroupDpi();
        ASSERT_TRUE(wanted.has_value()) << "run in a group whose prefix sets LogPixels";
        ASSERT_EQ(SystemDpi(), wanted) << "the desktop is not scaled as the group says";
    }
};

class ScaledDesktop : public OnScaledDesktop, public ::testing::WithParamInterface<ScaledCase> {
protected:
    // The stand-in, as the case's game declares itself, and the manager beside it.
    void Start(const std::wstring& signal) {
        const ScaledCase& c = GetParam();
        ASSERT_NO_FATAL_FAILURE(
            StartGameAndManager(L"--signal=" + signal + L" --dpi=" + OptionName(c.game)));
        ASSERT_EQ(WindowAwareness(game_.Game()), c.game)
            << "the stand-in is not the game the case is about";
    }
    void SwitchAway() {
        other_.emplace();
        ASSERT_TRUE(other_->TakeForeground());
        ASSERT_TRUE(
            WaitForGame([this](const GameReading& r) { return InDesktopMode(r) && r.minimized; }));
    }
    bool InDesktopMode(const GameReading& r) const {
        return r.display.width == states_.desktop().width &&
               r.display.height == states_.desktop().height;
    }
    // In the game's own pixels: at (100, 100), a client area of 800 x 600, not topmost, with
    // its caption back (a popup of that size at (100, 100) is not the game's window to a player).
    bool Windowed(const GameReading& r) const {
        return InDesktopMode(r) && r.window.left == kWindowedX && r.window.top == kWindowedY &&
               Width(r.client) == kClientWidth && Height(r.client) == kClientHeight && !r.topmost &&
               !r.minimized && r.visible && (r.style & WS_CAPTION) == WS_CAPTION &&
               (r.style & WS_POPUP) == 0;
    }

    std::optional<OtherProgram> other_;
};

TEST_P(ScaledDesktop, TheGameSeesWhatItAskedForInItsOwnPixels) {
    const Way way = GetParam().way;
    if (way == Way::FirstRequest) {
        // As a player starts it: the game asks for fullscreen before the manager is there.
        ASSERT_NO_FATAL_FAILURE(Start(L"1,0"));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen)) << "the request was not acted on";
    } else {
        ASSERT_NO_FATAL_FAILURE(Start(L"0,0"));
        ASSERT_TRUE(game_.SetSignal(1, 0));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen)) << "the request was not acted on";
    }
    switch (way) {
        case Way::FirstRequest:
            break;
        case Way::PutBackAfterAMove:
            ASSERT_TRUE(game_.MoveGame(40, 30));
            break;
        case Way::ReturnRestoredFirst:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            ShowWindow(game_.Game(), SW_RESTORE);
            ASSERT_TRUE(game_.TakeForeground());
            break;
        case Way::ReturnWithoutARestore:
            ASSERT_NO_FATAL_FAILURE(SwitchAway());
            ASSERT_TRUE(game_.TakeForeground());
            break;
        case Way::WindowedRequest:
            ASSERT_TRUE(game_.SetSignal(0, 0));
            ASSERT_TRUE(WaitForGame([this](const GameReading& r) { return Windowed(r); }));
            EXPECT_TRUE(
                GameStays([this](const GameReading& r) { return Windowed(r); }, kSettledMs));
            return;
    }
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen, 2000));
    EXPECT_TRUE(GameStays(GameState::Fullscreen, kSettledMs)) << "the client area moved on";
}

const ScaledCase kScaledCases[] = {
    {"UnawareFirstRequest", DpiKind::Unaware, Way::FirstRequest},
    {"UnawarePutBackAfterAMove", DpiKind::Unaware, Way::PutBackAfterAMove},
    {"UnawareReturnRestoredFirst", DpiKind::Unaware, Way::ReturnRestoredFirst},
    {"UnawareReturnWithoutARestore", DpiKind::Unaware, Way::ReturnWithoutARestore},
    {"UnawareWindowedRequest", DpiKind::Unaware, Way::WindowedRequest},
    {"PerMonitorFirstRequest", DpiKind::PerMonitor, Way::FirstRequest},
    {"PerMonitorPutBackAfterAMove", DpiKind::PerMonitor, Way::PutBackAfterAMove},
    {"PerMonitorReturnRestoredFirst", DpiKind::PerMonitor, Way::ReturnRestoredFirst},
    {"PerMonitorReturnWithoutARestore", DpiKind::PerMonitor, Way::ReturnWithoutARestore},
    {"PerMonitorWindowedRequest", DpiKind::PerMonitor, Way::WindowedRequest},
};

INSTANTIATE_TEST_SUITE_P(ScaledDesktop, ScaledDesktop, ::testing::ValuesIn(kScaledCases),
                         CaseName{});

// The field check there, as an integrator runs it: every step passes, and the report names the
// game window's awareness, the coordinates the manager reads in (the game window's), and the
// signal after the fullscreen request as the game and the manager read it, which agree.
struct CheckCase {
    const char* name;
    DpiKind game;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class ScaledDesktopCheck : public OnScaledDesktop,
                           public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ScaledDesktopCheck, PassesAndSaysTheManagerReadsTheRequestTheGameMade) {
    const CheckCase& c = GetParam();
    const ProgramFolder folder({TestPrograms().manager, TestPrograms().standin});
    ASSERT_TRUE(folder.ok());
    CheckRun check;
    ASSERT_TRUE(check.Run(folder, std::wstring(L"--dpi=") + OptionName(c.game)).has_value());
    check.ExpectOutcomes();
    const CheckReport& report = check.report();
    const std::string game = Narrow(Describe(c.game));
    EXPECT_EQ(report.Value("dpi awareness").value_or("").rfind("game window " + game, 0), 0u)
        << report.Text();
    EXPECT_EQ(report.Value("manager reads"),
              "in its main window's coordinates, " + game + ": the game window's")
        << report.Text();
    // The screen's pixels, which the line ends with too, depend on the mode and the Wine.
    const std::string signal = report.Detail("2", "signal").value_or("");
    EXPECT_EQ(signal.rfind("(1,0) as the game reads it, (1,0) as the manager reads it", 0), 0u)
        << report.Text();
    const std::string agree = ": the manager reads what the game set";
    EXPECT_TRUE(signal.size() >= agree.size() &&
                signal.compare(signal.size() - agree.size(), agree.size(), agree) == 0)
        << report.Text();
}

const CheckCase kCheckCases[] = {
    {"Unaware", DpiKind::Unaware},
    {"PerMonitor", DpiKind::PerMonitor},
};

INSTANTIATE_TEST_SUITE_P(ScaledDesktopCheck, ScaledDesktopCheck, ::testing::ValuesIn(kCheckCases),
                         CaseName{});

}  // namespace
}  // namespace tolvera::wine
