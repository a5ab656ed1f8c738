// The workbench, the stand-in game as run by hand, against what the test measures itself: the
// panel's readings, its keys and buttons, its timeline, its switch away and back, and a
// screenshot of it in fullscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/workbench_layout.h"
#include "core/identities.h"
#include "e2e/screenshot.h"
#include "standin/gdi.h"
#include "support/harness.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kSettleTimeoutMs = 3000;

// The game window and the display as the test reads them, through other calls than the
// panel's readings make.
struct Measured {
    int width = 0;  // GetDeviceCaps of the screen
    int height = 0;
    int bpp = 0;
    RECT window{};  // GetWindowInfo
    RECT client{};
    bool topmost = false;
    bool minimized = false;  // GetWindowPlacement
    bool foreground = false;
    // Widened to 64 bits to compare with the handle the panel reports; it stays 0, like the
    // process id, when no manager window is found.
    std::uint64_t manager_window = 0;
    DWORD manager_process = 0;
};

// Takes one set of readings from the test's process. The calls run one after another, so a window
// that is moving can give values from different moments; the readings test therefore measures
// twice.
Measured Measure(HWND game) {
    Measured measured;
    {
        const WindowDc screen(nullptr);
        measured.width = GetDeviceCaps(screen.get(), HORZRES);
        measured.height = GetDeviceCaps(screen.get(), VERTRES);
        measured.bpp = GetDeviceCaps(screen.get(), BITSPIXEL);
    }
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    GetWindowInfo(game, &info);
    measured.window = info.rcWindow;
    measured.client = info.rcClient;
    measured.topmost = (info.dwExStyle & WS_EX_TOPMOST) != 0;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(game, &placement);
    measured.minimized = placement.showCmd == SW_SHOWMINIMIZED;
    measured.foreground = GetForegroundWindow() == game;
    // Found by class and title rather than through manager_, so that it also works when the test
    // has started no manager.
    if (HWND manager = FindWindowW(kMainFormClass, kMainFormTitle); manager != nullptr) {
        measured.manager_window = reinterpret_cast<std::uintptr_t>(manager);
        GetWindowThreadProcessId(manager, &measured.manager_process);
    }
    return measured;
}

// Compares field by field. The panel's flags are tested against 0 before they meet a bool, so any
// nonzero value counts as true. The last line ties found to the window handle: a panel that says
// "not found" while a manager window exists disagrees.
bool Agree(const PanelReading& panel, const Measured& m) {
    const GameReading& g = panel.game;
    return g.display.width == m.width && g.display.height == m.height && g.display.bpp == m.bpp &&
           EqualRect(&g.window, &m.window) && EqualRect(&g.client, &m.client) &&
           (g.topmost != 0) == m.topmost && (g.minimized != 0) == m.minimized &&
           (g.foreground != 0) == m.foreground && panel.manager.window == m.manager_window &&
           panel.manager.process_id == m.manager_process &&
           (panel.manager.found != 0) == (m.manager_window != 0);
}

// Starts the workbench and polls its panel. The helpers use ASSERT inside void methods, which
// leaves only the helper itself, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
class WorkbenchFixture : public EndToEndTest {
protected:
    void StartWorkbench(const std::wstring& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(StartGame(arguments));
        // Waiting for a first paint means that tests begin with a panel that has been drawn at
        // least once, and with panel_ filled.
        ASSERT_TRUE(WaitForPanel([](const PanelReading& p) { return p.paints > 0; }))
            << "the workbench never painted";
    }
    void StartWorkbenchAndManager() {
        ASSERT_NO_FATAL_FAILURE(StartWorkbench());
        ASSERT_NO_FATAL_FAILURE(LaunchManager());
    }

    // Until the panel satisfies `condition`; the last panel read is kept in panel_.
    template <typename Condition>
    testing::AssertionResult WaitForPanel(Condition condition, DWORD timeout_ms = kActTimeoutMs) {
        // Each successful read replaces panel_, whether or not it satisfies the condition; a
        // failed read leaves the older one. After success panel_ is the very reading that passed,
        // and after a timeout it is the latest one obtained, which the failure text and later
        // checks use.
        const bool seen = WaitUntil(
            [&] {
                const std::optional<PanelReading> panel = game_.ReadPanel();
                if (panel.has_value()) {
                    panel_ = *panel;
                }
                return panel.has_value() && condition(*panel);
            },
            Bound(timeout_ms));
        if (seen) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "not seen within " << timeout_ms << " ms; the timeline shows:" << Timeline();
    }
    std::string Timeline() const { return TimelineText(panel_); }

    PanelReading panel_{};
};

// ---------------------------------------------------------------------------------------
// The panel's readings against the test's own, in states that the test or the manager made.

enum class Arrangement {
    kAsStarted,
    kMovedByAnotherProgram,
    kMadeTopmost,
    kMinimized,
    kAnotherProgramInFront,
    kDisplayModeChanged,
    kFullscreenByTheManager,
};

// The check is a plain function pointer, so the lambdas in the table capture nothing and judge by
// the measured values alone.
struct ReadingsCase {
    const char* name;
    Arrangement arrangement;
    // That the arrangement took: agreeing on a state that never came about would prove little.
    bool (*took)(const Measured&);
};

class WorkbenchReadingsTest : public WorkbenchFixture,
                              public ::testing::WithParamInterface<ReadingsCase> {
protected:
    // Brings about one state and returns without waiting for the window or display to settle,
    // except where a case asserts it; the caller's polling takes up the rest.
    void Arrange(Arrangement arrangement) {
        const HWND game = game_.Game();
        switch (arrangement) {
            case Arrangement::kAsStarted:
                break;
            case Arrangement::kMovedByAnotherProgram:
                // The call comes from the test's process, so to the workbench this is a move from
                // outside that it has to notice.
                SetWindowPos(game, nullptr, 150, 120, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            case Arrangement::kMadeTopmost:
                SetWindowPos(game, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                break;
            case Arrangement::kMinimized:
                ShowWindow(game, SW_MINIMIZE);
                break;
            case Arrangement::kAnotherProgramInFront:
                other_.emplace();
                ASSERT_TRUE(other_->TakeForeground());
                break;
            case Arrangement::kDisplayModeChanged:
                ASSERT_EQ(ChangeToFullscreenSizeAt(kFullscreenBpp), DISP_CHANGE_SUCCESSFUL);
                break;
            case Arrangement::kFullscreenByTheManager:
                // This is the one arrangement that starts a manager. In the others manager_ stays
                // empty, and the manager checks at the end of the test are skipped.
                manager_ = StartManager();
                ASSERT_TRUE(manager_);
                ASSERT_TRUE(game_.Command(kCommandFullscreen));
                ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
                break;
        }
    }
    // A member rather than a local in Arrange, so the other program lives on while the panel is
    // compared.
    std::optional<OtherProgram> other_;
};

TEST_P(WorkbenchReadingsTest, ThePanelSeesWhatTheTestMeasures) {
    const ReadingsCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWorkbench());
    ASSERT_NO_FATAL_FAILURE(Arrange(c.arrangement));
    const HWND game = game_.Game();
    Measured measured;
    // Both sides settle on their own time (a minimize or a mode change takes a moment).
    const bool agreed = WaitForPanel(
        [&](const PanelReading& panel) {
            measured = Measure(game);
            // The panel's reading is older than the measurement made after it. Agreement with two
            // measurements in a row rules out a match with a state that was just passing: if the
            // window moves between them, one comparison fails and the poll goes on.
            return Agree(panel, measured) && Agree(panel, Measure(game));
        },
        kSettleTimeoutMs);
    // Judged on the last measurement from the wait. A mismatch here means that the state never
    // came about, whatever the panel said.
    EXPECT_TRUE(c.took(measured)) << "the arrangement did not take; the test measures window "
                                  << Narrow(Describe(measured.window));

    const GameReading& seen = panel_.game;
    // The field checks below repeat the comparison with EXPECT, so that a disagreement names each
    // differing value instead of just failing as a whole.
    EXPECT_TRUE(agreed) << "the panel never agreed with the test";
    EXPECT_EQ(seen.display.width, measured.width);
    EXPECT_EQ(seen.display.height, measured.height);
    EXPECT_EQ(seen.display.bpp, measured.bpp);
    EXPECT_TRUE(EqualRect(&seen.window, &measured.window))
        << "panel " << Narrow(Describe(seen.window)) << ", test "
        << Narrow(Describe(measured.window));
    EXPECT_TRUE(EqualRect(&seen.client, &measured.client))
        << "panel " << Narrow(Describe(seen.client)) << ", test "
        << Narrow(Describe(measured.client));
    EXPECT_EQ(seen.topmost != 0, measured.topmost);
    EXPECT_EQ(seen.minimized != 0, measured.minimized);
    EXPECT_EQ(seen.foreground != 0, measured.foreground);
    EXPECT_EQ(panel_.manager.found != 0, measured.manager_window != 0);
    EXPECT_EQ(panel_.manager.window, measured.manager_window);
    EXPECT_EQ(panel_.manager.process_id, measured.manager_process);
    EXPECT_EQ(panel_.game_window, reinterpret_cast<std::uintptr_t>(game));
    // With a manager of the test's own, the panel must report that very process, and not merely
    // some window with the same class and title.
    if (manager_) {
        EXPECT_EQ(panel_.manager.process_id, manager_.Id());
        EXPECT_TRUE(panel_.manager.mutex_held);
        EXPECT_FALSE(panel_.manager.visible);
    }
}

const ReadingsCase kReadingsCases[] = {
    {"AsStarted", Arrangement::kAsStarted,
     [](const Measured& m) {
         // The width check makes sure that the desktop differs from the fullscreen mode; otherwise
         // the mode-change cases could pass without a change.
         return m.window.left == 300 && m.window.top == 200 && !m.topmost && !m.minimized &&
                m.foreground && m.width != static_cast<int>(kFullscreenWidth);
     }},
    {"MovedByAnotherProgram", Arrangement::kMovedByAnotherProgram,
     [](const Measured& m) { return m.window.left == 150 && m.window.top == 120; }},
    {"MadeTopmost", Arrangement::kMadeTopmost, [](const Measured& m) { return m.topmost; }},
    {"Minimized", Arrangement::kMinimized, [](const Measured& m) { return m.minimized; }},
    {"AnotherProgramInFront", Arrangement::kAnotherProgramInFront,
     [](const Measured& m) { return !m.foreground; }},
    {"DisplayModeChanged", Arrangement::kDisplayModeChanged,
     [](const Measured& m) {
         return m.width == static_cast<int>(kFullscreenWidth) &&
                m.height == static_cast<int>(kFullscreenHeight);
     }},
    {"FullscreenByTheManager", Arrangement::kFullscreenByTheManager,
     [](const Measured& m) {
         // Built from the measured mode, so the client area has to match the screen exactly; one
         // that merely covers it fails.
         const RECT screen{0, 0, m.width, m.height};
         return m.width == static_cast<int>(kFullscreenWidth) && m.topmost && m.foreground &&
                EqualRect(&m.client, &screen) && m.manager_window != 0;
     }},
};

INSTANTIATE_TEST_SUITE_P(WorkbenchReadings, WorkbenchReadingsTest,
                         ::testing::ValuesIn(kReadingsCases), CaseName{});

// ---------------------------------------------------------------------------------------
// Keys and buttons, without a manager: what they do shows in the signal window's position.

class WorkbenchTest : public WorkbenchFixture {};

// Each row sets either the key or the button. The test presses the key if there is one and
// otherwise dereferences the button, so a row with neither must not be added.
struct Input {
    const char* what;
    std::optional<WPARAM> key;
    std::optional<WorkbenchButton> button;
    bool repeated;
    POINT signal;  // where the signal window is afterwards
};

// The signal carries over from row to row, so the order matters. F sets left to 1, R sets top to
// kForbiddenTop, and the held R must not toggle it back. The Windowed button then changes left
// alone, giving (0, kForbiddenTop), and the re-placement button returns top to 0. Inserting a row
// shifts what the later ones expect.
TEST_F(WorkbenchTest, KeysAndButtonsMoveTheSignal) {
    ASSERT_NO_FATAL_FAILURE(StartWorkbench());
    // In order, from the signal at (0,0); the re-placement key and button toggle.
    const Input inputs[] = {
        {"key F", 'F', {}, false, {1, 0}},
        {"key R", 'R', {}, false, {1, kForbiddenTop}},
        {"held key R", 'R', {}, true, {1, kForbiddenTop}},
        {"Windowed button", {}, WorkbenchButton::kWindowed, false, {0, kForbiddenTop}},
        {"re-placement button", {}, WorkbenchButton::kReplacement, false, {0, 0}},
        {"Fullscreen button", {}, WorkbenchButton::kFullscreen, false, {1, 0}},
        {"key W", 'W', {}, false, {0, 0}},
        {"unbound key X", 'X', {}, false, {0, 0}},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.what);
        // A condition that is always true accepts the first successful read; it serves to refresh
        // panel_, so that the entry count below is current.
        ASSERT_TRUE(WaitForPanel([](const PanelReading&) { return true; }));
        const std::uint32_t entries_before = panel_.entries;
        ASSERT_TRUE(input.key.has_value() ? game_.Press(*input.key, input.repeated)
                                          : game_.Click(*input.button));
        // A row with a button has an empty key, which compares unequal to X and so counts as
        // acting.
        const bool acts = !input.repeated && input.key != WPARAM{'X'};
        if (acts) {
            // The entry count must grow as well as the position match, so a reading from before
            // the input cannot pass.
            EXPECT_TRUE(WaitForPanel([&](const PanelReading& p) {
                return p.entries > entries_before && p.game.signal.left == input.signal.x &&
                       p.game.signal.top == input.signal.y;
            })) << "the signal is at ("
                << panel_.game.signal.left << "," << panel_.game.signal.top << ")";
            // entries is the running total, while last holds just the newest ones, oldest first.
            // With 5 entries the newest is last[4]; once the total exceeds the array's size it is
            // the array's final element.
            const TimelineEntry& newest =
                panel_.last[std::min<std::uint32_t>(panel_.entries, std::size(panel_.last)) - 1];
            EXPECT_EQ(newest.kind, kTimelineRequest) << Timeline();
        } else {
            // A key that does nothing is seen as the absence of a request entry.
            PumpMessages(300);
            ASSERT_TRUE(WaitForPanel([](const PanelReading&) { return true; }));
            EXPECT_EQ(panel_.game.signal.left, input.signal.x);
            EXPECT_EQ(panel_.game.signal.top, input.signal.y);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(panel_.entries, 12); ++i) {
                // Turns the index into the entry's number since the start, to skip those from
                // before the input. With 15 entries, 14 of them earlier, 15 - 12 + i reaches 14 at
                // i = 11, so one entry is checked. Other kinds are allowed, as the timeline may
                // note changes meanwhile.
                if (panel_.entries - std::min<std::uint32_t>(panel_.entries, 12) + i >=
                    entries_before) {
                    EXPECT_NE(panel_.last[i].kind, kTimelineRequest) << Timeline();
                }
            }
        }
    }
}

TEST_F(WorkbenchTest, KeyQClosesTheGame) {
    ASSERT_NO_FATAL_FAILURE(StartWorkbench());
    ASSERT_TRUE(game_.Press('Q'));
    // A timeout yields an empty optional, which is unequal to 0, so one check covers both a game
    // that stays and a wrong exit code.
    EXPECT_EQ(game_.Process().WaitForExit(Bound(kActTimeoutMs)), std::optional<DWORD>(0));
}

TEST_F(WorkbenchTest, TheOtherWindowGivesTheForegroundBackAfterItsTime) {
    ASSERT_NO_FATAL_FAILURE(StartWorkbench());
    constexpr LPARAM kAwayMs = 400;
    // Taken before the command is sent, so the measured span cannot come out shorter than the time
    // away because of a late start.
    const ULONGLONG asked = GetTickCount64();
    ASSERT_TRUE(game_.Command(kCommandSwitchAway, kAwayMs));
    // Seeing the game away first is needed: without it the wait for its return could be met by a
    // reading from before the switch.
    ASSERT_TRUE(WaitForPanel([](const PanelReading& p) { return p.away && !p.game.foreground; }))
        << "the game kept the foreground";
    // Kept while that window is in front, because after the return GetForegroundWindow gives the
    // game instead. The last check passes whether the window was hidden or destroyed, as
    // IsWindowVisible is false for both.
    const HWND other = GetForegroundWindow();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, game_.Game());
    EXPECT_TRUE(WaitForPanel([](const PanelReading& p) { return !p.away && p.game.foreground; }))
        << "the game never got the foreground back";
    // GetTickCount64 moves in steps of up to 16 ms.
    EXPECT_GE(GetTickCount64() - asked, static_cast<ULONGLONG>(kAwayMs - 20));
    EXPECT_FALSE(IsWindowVisible(other));
}

// ---------------------------------------------------------------------------------------
// The workbench in fullscreen beside the real manager.

class WorkbenchFullscreen : public WorkbenchFixture {
protected:
    // Every test of this fixture starts with the game already fullscreen. A fatal failure here
    // keeps the test body from running.
    void SetUp() override {
        WorkbenchFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWorkbenchAndManager());
        requested_ = GetTickCount64();
        ASSERT_TRUE(game_.Command(kCommandFullscreen));
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen));
        reached_ = GetTickCount64();
    }
    // Tick counts from just before the request and just after the test saw fullscreen. Their
    // difference is the upper bound for the mode change in the timeline: with 1000 and 1450, an
    // entry at up to 470 ms passes, 20 ms being allowed for the clock's steps.
    ULONGLONG requested_ = 0;
    ULONGLONG reached_ = 0;
};

TEST_F(WorkbenchFullscreen, TheScreenshotShowsTheWholePictureOnTheScreen) {
    // The panel repaints once it has seen the last change; Wine then puts it on the screen.
    ASSERT_TRUE(WaitForPanel([](const PanelReading&) { return true; }));
    const std::uint32_t paints = panel_.paints;
    // If no further paint comes within 1500 ms, an earlier one is enough; whether the picture is
    // really on the screen is decided by the screenshots below.
    ASSERT_TRUE(WaitForPanel([paints](const PanelReading& p) { return p.paints > paints; }, 1500) ||
                panel_.paints > 0);
    std::optional<Screenshot> shot;
    PictureOnScreen picture;
    // The result is not used: shot and picture keep the last attempt, and the checks after it then
    // say what was wrong with that one.
    WaitUntil(
        [&] {
            shot = CaptureScreen();
            if (shot.has_value()) {
                picture = FindPicture(*shot);
            }
            return shot.has_value() && picture.frame_misses == 0 && picture.corner_marks == 4;
        },
        Bound(kSettleTimeoutMs));
    ASSERT_TRUE(shot.has_value()) << "no screenshot";
    EXPECT_EQ(shot->width, static_cast<int>(kFullscreenWidth));
    EXPECT_EQ(shot->height, static_cast<int>(kFullscreenHeight));
    // The colour is a COLORREF, so its hex digits read blue, green, red: pure red prints as ff.
    EXPECT_EQ(picture.frame_misses, 0)
        << "the screen's edge is not the picture's frame, first at (" << picture.first_miss.x << ","
        << picture.first_miss.y << ") in colour 0x" << std::hex << picture.first_miss_colour;
    EXPECT_EQ(picture.corner_marks, 4) << "the picture's corners are not the screen's";
    // And it is the workbench: most of the screen is in its colours.
    EXPECT_GT(picture.picture_share, 0.8);
}

TEST_F(WorkbenchFullscreen, TheTimelineTimesEachChangeFromTheRequest) {
    const std::wstring placed = L"client " + Describe(kPicture);
    // Waits for the text of the final placement, so that the entries leading up to it can be
    // examined. Comparing with a wstring compares the characters and not the array's address.
    ASSERT_TRUE(WaitForPanel([&placed](const PanelReading& p) {
        const std::uint32_t shown = std::min<std::uint32_t>(p.entries, std::size(p.last));
        return std::any_of(p.last, p.last + shown,
                           [&placed](const TimelineEntry& e) { return e.text == placed; });
    })) << "the client area over the screen is not in the timeline";
    const std::uint32_t shown = std::min<std::uint32_t>(panel_.entries, std::size(panel_.last));
    int request = -1;
    // Searches from the newest entry backwards, so the latest fullscreen request is found and what
    // follows it belongs to that request.
    for (int i = static_cast<int>(shown) - 1; i >= 0 && request < 0; --i) {
        if (std::wstring(panel_.last[i].text).starts_with(L"signal (1,0)")) {
            request = i;
        }
    }
    ASSERT_GE(request, 0) << "no fullscreen request in the timeline:" << Timeline();
    EXPECT_EQ(panel_.last[request].kind, kTimelineRequest);
    EXPECT_EQ(panel_.last[request].since_request_ms, 0);
    bool display_change = false;
    // Starting at 0 also rejects negative times. Equal times are accepted, since several changes
    // can be seen at the same moment.
    int previous = 0;
    for (std::uint32_t i = static_cast<std::uint32_t>(request) + 1; i < shown; ++i) {
        const TimelineEntry& entry = panel_.last[i];
        EXPECT_EQ(entry.kind, kTimelineChange) << Timeline();
        EXPECT_GE(entry.since_request_ms, previous) << Timeline();
        previous = entry.since_request_ms;
        if (std::wstring(entry.text).starts_with(L"display 800x600")) {
            display_change = true;
            // Seen by the workbench between the test's request and the test's own sight of it.
            EXPECT_LE(entry.since_request_ms, static_cast<int>(reached_ - requested_) + 20)
                << Timeline();
        }
    }
    EXPECT_TRUE(display_change) << "the mode change is not in the timeline:" << Timeline();
}

TEST_F(WorkbenchFullscreen, SwitchingAwayAndBackHidesAndRestoresTheGame) {
    // Unlike the timed switch above, this one is ended by the test's own command, so the hidden
    // state can be checked without racing a timer.
    ASSERT_TRUE(game_.Command(kCommandSwitchAway, -1));
    // Hidden alone is not enough: the game must also have lost the foreground, or nothing would
    // have been switched to.
    EXPECT_TRUE(
        WaitForGame([this](const GameReading& r) { return states_.IsHidden(r) && !r.foreground; }));
    EXPECT_TRUE(WaitForPanel([](const PanelReading& p) { return p.away != 0; }));
    ASSERT_TRUE(game_.Command(kCommandComeBack));
    EXPECT_TRUE(WaitForGame(GameState::Fullscreen));
    EXPECT_TRUE(WaitForPanel([](const PanelReading& p) { return p.away == 0; }));
}

// In fullscreen under Wine the client area reaches beyond the screen; the button must still be
// where the workbench draws it.
TEST_F(WorkbenchFullscreen, TheWindowedButtonGivesTheDesktopBack) {
    // The button just moves the signal's left to 0; reaching the windowed state also takes the
    // manager, which has to see that level and act on it.
    ASSERT_TRUE(game_.Click(WorkbenchButton::kWindowed));
    EXPECT_TRUE(WaitForGame(GameState::Windowed));
}

}  // namespace
}  // namespace tolvera::wine
