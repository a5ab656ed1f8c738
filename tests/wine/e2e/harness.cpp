#include "e2e/harness.h"

#include "core/identities.h"

namespace tolvera::wine {
namespace {

constexpr const wchar_t* kOtherClass = L"TolveraTestOtherProgram";

LRESULT CALLBACK OtherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// One mutable instance is shared by the whole test program, so paths stored through the reference
// are seen by later callers. An empty fake_manager makes the cases that need it skip.
Programs& TestPrograms() {
    static Programs programs;
    return programs;
}

OtherProgram::OtherProgram() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &OtherWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = kOtherClass;
    // A second OtherProgram in the same process finds the class already registered, so this call
    // fails and CreateWindowExW uses the existing class by its name.
    RegisterClassExW(&window_class);
    window_.reset(CreateWindowExW(0, kOtherClass, L"Another program", WS_OVERLAPPEDWINDOW, 400, 300,
                                  320, 200, nullptr, nullptr, window_class.hInstance, nullptr));
    ShowWindow(window_.get(), SW_SHOWNORMAL);
}

// Windows may refuse or delay a foreground change, so the result comes from polling the actual
// foreground window for up to two seconds.
bool OtherProgram::TakeForeground() const {
    SetForegroundWindow(window_.get());
    return WaitUntil([this] { return GetForegroundWindow() == window_.get(); }, 2000);
}

void EndToEndTest::SetUp() {
    // The reset comes first because desktop_ is the reference for later comparisons; a mode left
    // over from elsewhere would otherwise be recorded as the desktop.
    ChangeDisplaySettingsW(nullptr, 0);
    desktop_ = ReadDisplay();
    fullscreen_placement_ = FullscreenPlacement();
    windowed_placement_ = WindowedPlacement();
    ASSERT_NE(desktop_.width, static_cast<int>(kFullscreenWidth))
        << "the desktop already is 800 pixels wide; fullscreen could not be told apart";
    ASSERT_EQ(FindWindowW(kMainFormClass, kMainFormTitle), nullptr)
        << "a manager from elsewhere is running";
}

void EndToEndTest::TearDown() {
    // The manager goes first, so that it cannot react to the game's end or set the mode again
    // after the reset below.
    manager_.Kill();
    game_.Process().Kill();
    // Wine keeps a mode that a process set until someone resets it, even after that process
    // has gone.
    ChangeDisplaySettingsW(nullptr, 0);
    WaitUntil([this] { return DisplayIsDesktop(); }, 2000);
}

// An empty program selects the real manager. A failed start is recorded without ending the case
// here, since a fatal assertion needs a void function; callers test the returned process
// themselves.
ChildProcess EndToEndTest::StartManager(const std::wstring& program,
                                        const EnvironmentChanges& environment) {
    std::wstring error;
    ChildProcess manager = ChildProcess::Start(program.empty() ? TestPrograms().manager : program,
                                               L"", environment, &error);
    EXPECT_TRUE(manager) << Narrow(error);
    return manager;
}

HWND EndToEndTest::MainFormOf(const ChildProcess& manager) const {
    return FindProcessWindow(kMainFormClass, kMainFormTitle, manager.Id());
}

void EndToEndTest::StartGameAndManager(const std::wstring& standin_arguments,
                                       const std::wstring& manager,
                                       const EnvironmentChanges& environment) {
    std::wstring error;
    ASSERT_TRUE(game_.Start(TestPrograms().standin, standin_arguments, error)) << Narrow(error);
    manager_ = StartManager(manager, environment);
    ASSERT_TRUE(manager_);
    // The wait also ends when the manager exits, so an early exit is reported at once by the
    // assertion below instead of after the full timeout.
    ASSERT_TRUE(WaitUntil([this] { return MainFormOf(manager_) != nullptr || !manager_.Running(); },
                          kStartTimeoutMs));
    ASSERT_NE(MainFormOf(manager_), nullptr) << "the manager ended without its window";
}

bool EndToEndTest::DisplayIsFullscreen() const {
    const DisplayReading display = ReadDisplay();
    return display.width == static_cast<int>(kFullscreenWidth) &&
           display.height == static_cast<int>(kFullscreenHeight) &&
           display.bpp == static_cast<int>(kFullscreenBpp);
}

// Windows leaves the frame beyond the screen's edges, so the client area is exactly the
// screen; Wine's exclusive mode takes frame and caption off, so its client area is the whole
// outer rectangle. Either way the client area covers the screen.
bool EndToEndTest::IsFullscreen(const GameReading& reading) const {
    const DisplayReading& display = reading.display;
    return display.width == static_cast<int>(kFullscreenWidth) &&
           display.height == static_cast<int>(kFullscreenHeight) &&
           display.bpp == static_cast<int>(kFullscreenBpp) &&
           EqualRect(&reading.window, &fullscreen_placement_) && reading.topmost &&
           reading.foreground && !reading.minimized && reading.client.left <= 0 &&
           reading.client.top <= 0 && reading.client.right >= display.width &&
           reading.client.bottom >= display.height;
}

// Foreground is not required, so a windowed game behind another program still counts.
bool EndToEndTest::IsWindowed(const GameReading& reading) const {
    return IsDesktopMode(reading.display) && EqualRect(&reading.window, &windowed_placement_) &&
           !reading.topmost && !reading.minimized && reading.visible;
}

ScopedDllOverride::ScopedDllOverride(const std::wstring& exe_name, const wchar_t* dll,
                                     const wchar_t* order)
    : key_(L"Software\\Wine\\AppDefaults\\" + exe_name + L"\\DllOverrides"), dll_(dll) {
    // The registry expects the size in bytes including the terminator: "native,builtin" has 14
    // characters, giving 15 * 2 = 30 bytes.
    const DWORD bytes = static_cast<DWORD>((wcslen(order) + 1) * sizeof(wchar_t));
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), dll_.c_str(), REG_SZ, order, bytes) ==
           ERROR_SUCCESS;
}

ScopedDllOverride::~ScopedDllOverride() {
    // Only a value that was written is removed; the key itself stays.
    if (set_) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), dll_.c_str());
    }
}

void FakeDdrawTest::SetUp() {
    EndToEndTest::SetUp();
    if (TestPrograms().fake_manager.empty()) {
        GTEST_SKIP() << "no manager beside the test-only ddraw.dll was given";
    }
    // The process id and the counter keep names apart between concurrent runs and between cases;
    // the first case in process 1234 gets the suffix 1234.1.
    static int cases = 0;
    control_name_ = L"Local\\TolveraFakeDdraw." + std::to_wstring(GetCurrentProcessId()) + L"." +
                    std::to_wstring(++cases);
    control_ = SharedBlock<FakeDdrawControl>::Create(control_name_.c_str());
    ASSERT_TRUE(control_);
    const std::wstring& path = TestPrograms().fake_manager;
    // The override is keyed by file name alone. Without a separator, npos + 1 wraps to 0 and the
    // whole path is used. The override lasts until the fixture is destroyed, which is after
    // TearDown has killed the manager.
    override_.emplace(path.substr(path.find_last_of(L"\\/") + 1), L"ddraw", L"native,builtin");
    ASSERT_TRUE(override_->Set());
}

EnvironmentChanges FakeDdrawTest::FakeEnvironment() const {
    return {{kFakeDdrawControlVariable, control_name_}};
}

void FakeDdrawTest::StartWithFake(const std::wstring& standin_arguments) {
    StartGameAndManager(standin_arguments, TestPrograms().fake_manager, FakeEnvironment());
}

}  // namespace tolvera::wine
