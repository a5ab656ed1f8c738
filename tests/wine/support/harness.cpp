#include "support/harness.h"

#include "common/system_library.h"
#include "core/identities.h"

namespace tolvera::wine {

// The one instance is made at the first call and handed out by reference, so the paths that wmain
// fills in before the tests run are the ones the fixtures read.
Programs& TestPrograms() {
    static Programs programs;
    return programs;
}

std::string ManagerEmulator() {
    char name[64] = {};
    const DWORD length = GetEnvironmentVariableA("TOLVERA_MANAGER_EMULATED", name, sizeof(name));
    // When the buffer is too small the call returns the size it needs and leaves no usable text,
    // so a name of 64 characters or more counts as unset; 63 still fit.
    return length > 0 && length < sizeof(name) ? std::string(name, length) : std::string();
}

std::string WineVersion() {
    using WineGetVersion = const char* CDECL();
    // Windows' own ntdll.dll has no such export, so it is looked up at run time, and a null
    // pointer means that this is not Wine.
    auto* wine = FindLoaded<WineGetVersion>(L"ntdll.dll", "wine_get_version");
    return wine != nullptr ? std::string(wine()) : std::string();
}

DWORD SettleMs() {
    return Bound(kSettleMs);
}

bool DefaultRenderer() {
    char config[256] = {};
    const DWORD length = GetEnvironmentVariableA("WINE_D3D_CONFIG", config, sizeof(config));
    // Unset, empty and too long all count as the default. "csmt=1" does too, while "renderer=no3d"
    // does not.
    return length == 0 || length >= sizeof(config) ||
           std::string(config, length).find("renderer=") == std::string::npos;
}

void EndToEndTest::SetUp() {
    ChangeDisplaySettingsW(nullptr, 0);
    // Must follow the reset: a mode left by an earlier process would otherwise be taken for the
    // desktop's.
    states_ = GameStates::OfThisDesktop();
    ASSERT_NE(states_.desktop().width, static_cast<int>(kFullscreenWidth))
        << "the desktop already is 800 pixels wide; fullscreen could not be told apart";
    ASSERT_EQ(FindWindowW(kMainFormClass, kMainFormTitle), nullptr)
        << "a manager from elsewhere is running";
}

void EndToEndTest::TearDown() {
    manager_.Kill();
    game_.Process().Kill();
    // Wine keeps a mode that a process set until someone resets it, even after that process
    // has gone.
    ChangeDisplaySettingsW(nullptr, 0);
    // The result is dropped on purpose: this gives the mode up to 2 seconds to return before the
    // next case, and a timeout fails nothing here.
    WaitUntil([this] { return IsDesktopMode(ReadDisplay()); }, 2000);
}

void EndToEndTest::StartGame(const std::wstring& standin_arguments) {
    std::wstring error;
    ASSERT_TRUE(game_.Start(TestPrograms().standin, standin_arguments, error)) << Narrow(error);
}

void EndToEndTest::LaunchManager(const std::wstring& program,
                                 const EnvironmentChanges& environment) {
    std::wstring error;
    // The namespace is spelled out because the member of the same name hides the free function.
    manager_ = wine::LaunchManager(program.empty() ? TestPrograms().manager : program, L"",
                                   environment, error, Bound(kManagerStartTimeoutMs));
    ASSERT_TRUE(manager_) << Narrow(error);
}

void EndToEndTest::StartGameAndManager(const std::wstring& standin_arguments,
                                       const std::wstring& manager,
                                       const EnvironmentChanges& environment) {
    // A failed ASSERT leaves only the function it stands in. Without this wrapper a manager would
    // be started beside a game that never came up.
    ASSERT_NO_FATAL_FAILURE(StartGame(standin_arguments));
    ASSERT_NO_FATAL_FAILURE(LaunchManager(manager, environment));
}

// The caller owns the returned process; it is not kept in manager_, so TearDown does not kill it.
// EXPECT is used because ASSERT cannot leave a function that returns a value.
ChildProcess EndToEndTest::StartManager(const std::wstring& program,
                                        const EnvironmentChanges& environment) {
    std::wstring error;
    ChildProcess manager = ChildProcess::Start(program.empty() ? TestPrograms().manager : program,
                                               L"", environment, &error);
    EXPECT_TRUE(manager) << Narrow(error);
    return manager;
}

// No branch waits for the manager to exit, so a case that needs it gone must wait for that itself.
void EndToEndTest::End(Ending ending, HWND form) {
    switch (ending) {
        case Ending::GameCloses:
            ASSERT_TRUE(game_.Close());
            return;
        case Ending::GameKilled:
            game_.Process().Kill();
            return;
        case Ending::CloseRequest:
            ASSERT_TRUE(PostMessageW(form, WM_CLOSE, 0, 0));
            return;
        case Ending::LogOff:
            break;
    }
    DWORD_PTR consent = 0;
    // A return of 0 means that no answer came within 3 seconds, which is different from a refusal:
    // that arrives as 0 in consent. No answer stops here, a refusal is recorded and the log-off
    // goes on.
    ASSERT_NE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                  3000, &consent),
              0);
    EXPECT_NE(consent, 0u) << "the manager refused to let the session end";
    // The manager may end inside the call, so its answer is not looked at.
    SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 3000,
                        nullptr);
}

void EndToEndTest::GoFullscreen(int top, Request request) {
    // A left of 1 is the request. With top 5, AtStart passes "--signal=1,5", while FromWindowed
    // passes "--signal=0,5" and moves the signal to 1,5 once the manager is up.
    const int left = request == Request::AtStart ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(
        StartCase(L"--signal=" + std::to_wstring(left) + L"," + std::to_wstring(top)));
    if (request == Request::FromWindowed) {
        ASSERT_TRUE(game_.SetSignal(1, top));
    }
    ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
    ASSERT_TRUE(FixtureManagerActed());
}

void EndToEndTest::StartCase(const std::wstring& standin_arguments) {
    StartGameAndManager(standin_arguments);
}

testing::AssertionResult EndToEndTest::FixtureManagerActed() const {
    return testing::AssertionSuccess();
}

testing::AssertionResult EndToEndTest::WaitForGame(GameState state, DWORD timeout_ms) {
    if (watch_.UntilSettled(states_.In(state), Bound(timeout_ms), nullptr, SettleMs())) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "not " << Narrow(Name(state)) << " for " << SettleMs() << " ms within "
           << Within(timeout_ms) << "; the game sees " << Seen();
}

testing::AssertionResult EndToEndTest::GameStays(GameState state, DWORD span_ms) {
    if (watch_.Stays(states_.In(state), span_ms)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "not " << Narrow(Name(state)) << " throughout " << span_ms
                                       << " ms; the game sees " << Seen();
}

// A switch to another thread's window leaves no foreground window until that thread has taken
// the activation, and the manager rightly counts no window as another window.
std::optional<testing::AssertionResult> EndToEndTest::TaskbarInFrontKeepsTheGame() {
    const HWND taskbar = FindWindowW(kTaskbarClass, nullptr);
    if (taskbar == nullptr) {
        return std::nullopt;
    }
    {
        // The pause lasts only for this block, so the manager runs again before the game is
        // watched below.
        const PausedProcess paused(manager_.Id());
        if (!paused.Holds()) {
            return std::nullopt;
        }
        SetForegroundWindow(taskbar);
        if (!WaitUntil([taskbar] { return GetForegroundWindow() == taskbar; }, 2000)) {
            return std::nullopt;
        }
    }
    testing::AssertionResult stays = GameStays([](const GameReading& r) {
        return GameStates::PictureOnScreen(r) && r.topmost && !r.minimized;
    });
    if (!stays) {
        return stays << "; the taskbar in front hid the game";
    }
    // Checked after the watch, since a game that took the foreground back would pass it without
    // having had the taskbar in front.
    if (GetForegroundWindow() != taskbar) {
        return testing::AssertionFailure() << "the taskbar did not stay in front";
    }
    return testing::AssertionSuccess();
}

LONG ChangeToFullscreenSizeAt(DWORD bpp) {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = kFullscreenWidth;
    mode.dmPelsHeight = kFullscreenHeight;
    mode.dmBitsPerPel = bpp;
    // Only the members flagged here count, so the refresh rate is left to the system.
    // CDS_FULLSCREEN makes the change temporary, and the reset in TearDown undoes it.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
}

testing::AssertionResult EndToEndTest::DisplayIsDesktop() const {
    const DisplayReading display = ReadDisplay();
    if (IsDesktopMode(display)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the display stays in " << Narrow(Describe(display));
}

void FakeDdrawTest::SetUp() {
    EndToEndTest::SetUp();
    if (TestPrograms().fake_manager.empty()) {
        // This leaves SetUp and skips the case's body, but TearDown still runs, with control_ and
        // override_ not set up.
        GTEST_SKIP() << "no manager beside the test-only ddraw.dll was given";
    }
    control_ = FakeDdraw::Create();
    ASSERT_TRUE(control_);
    override_.emplace(TestPrograms().fake_manager);
    ASSERT_TRUE(override_->Set());
}

void FakeDdrawTest::StartWithFake(const std::wstring& standin_arguments) {
    StartGameAndManager(standin_arguments, TestPrograms().fake_manager, control_.Environment());
}

void FakeDdrawTest::StartCase(const std::wstring& standin_arguments) {
    StartWithFake(standin_arguments);
}

testing::AssertionResult FakeDdrawTest::FixtureManagerActed() const {
    // Fullscreen alone does not show which ddraw.dll was used; a count of 0 means that the
    // test-only one had no part in it.
    if (control_->creates >= 1) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the manager did not load the test-only ddraw.dll";
}

}  // namespace tolvera::wine
