// The application framework on a real Win32 message queue: which messages its loops hand to
// the hook, which reach the main window's procedure, and how the loops end.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "case_name.h"
#include "core/identities.h"
#include "core/main_form.h"
#include "win32/application.h"
#include "win32/dpi_awareness.h"
#include "win32/window_manager.h"

namespace tolvera::win32 {
namespace {

constexpr UINT kScreenSave = SC_SCREENSAVE;
constexpr bool kTimerOn = true;
constexpr bool kTimerOff = false;

// Refuses to create a display object, so the form in these cases never gets a DirectDraw object to
// work with.
class NoDisplay final : public DisplayDriver {
public:
    HResult Create(std::unique_ptr<DisplayObject>&) override { return kEFail; }
};

class RecordingPower final : public PowerRequests {
public:
    void KeepDisplayOn(bool on) override { requests.push_back(on); }
    std::vector<bool> requests;
};

// Records what the main window's procedure receives, then passes it on; a screen-saver
// command stops here so that no screen saver starts on the test machine.
std::vector<MSG> g_reached;
WNDPROC g_original_proc = nullptr;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Only system commands and messages from WM_APP upwards are recorded, and they end here.
    // Everything else goes on to the form's own procedure unrecorded, so g_reached holds little
    // beyond what a case posts itself.
    if (message == WM_SYSCOMMAND || message >= WM_APP) {
        g_reached.push_back(MSG{window, message, wparam, lparam, 0, {}});
        return 0;
    }
    // The value that SetWindowLongPtrW returned may be a handle instead of an address, so it has
    // to be called through CallWindowProcW.
    return CallWindowProcW(g_original_proc, window, message, wparam, lparam);
}

// Sees what the loops hand to the hook, and asks the form as the installed hook would.
class HookSpy final : public MessageHook {
public:
    explicit HookSpy(TMainForm& form) : form_(form) {}
    void OnMessage(const Message& message, bool& handled) override {
        // Copied before the form sees the record, so that the comparison below can show whether
        // the form changed it.
        const Message before = message;
        seen.push_back(message.message);
        form_.OnMessage(message, handled);
        // Stays false after one changed record, however many unchanged ones follow.
        record_unchanged = record_unchanged && before == message;
        if (handled) {
            dropped.push_back(message.message);
        }
    }
    std::vector<UINT> seen;
    std::vector<UINT> dropped;
    bool record_unchanged = true;

private:
    TMainForm& form_;
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global and outlives each case's fixture, so it would still hold the previous
        // case's messages.
        g_reached.clear();
        application_.Initialize();
        application_.CreateForm(form_);
        main_window_ = FindWindowW(kMainFormClass, kMainFormTitle);
        ASSERT_NE(main_window_, nullptr);
        // Replaced only once the form has made its window, so the messages of its creation went to
        // the original procedure and are not in g_reached.
        g_original_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            main_window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
        // The form installed itself; the spy stands in its place and asks it.
        application_.SetMessageHook(&spy_);
        // Ticks would otherwise mix with the messages that the cases post, and could leave one in
        // the queue where a case expects it to be empty.
        application_.SetTimerEnabled(kTimerOff);
    }

    // The window goes before the form that its destruction calls back.
    void TearDown() override { DestroyWindow(main_window_); }

    // Compares the message and its wParam only; the window and lParam are not looked at.
    bool Reached(UINT message, WPARAM wparam) const {
        for (const MSG& msg : g_reached) {
            if (msg.message == message && msg.wParam == wparam) {
                return true;
            }
        }
        return false;
    }

    Win32Application application_{GetModuleHandleW(nullptr)};
    Win32WindowManager windows_;
    NoDisplay display_;
    RecordingPower power_;
    Win32DpiAwareness dpi_;
    // Built from the members above it, so it has to be declared after them: members are
    // constructed in this order and destroyed in the reverse one.
    TMainForm form_{FormPlatform{windows_, display_, application_, power_, dpi_}};
    HookSpy spy_{form_};
    HWND main_window_ = nullptr;
};

TEST_F(FrameworkTest, MainWindowIsAHiddenOrdinaryTopLevelWindow) {
    EXPECT_FALSE(IsWindowVisible(main_window_));
    // For a top-level window GA_PARENT gives the desktop window; a child or message-only window
    // would give another parent.
    EXPECT_EQ(GetAncestor(main_window_, GA_PARENT), GetDesktopWindow());
    wchar_t class_name[64] = {};
    GetClassNameW(main_window_, class_name, 64);
    EXPECT_STREQ(class_name, kMainFormClass);
}

// One row: the state of the form, the system command posted to it, and whether the hook is
// expected to drop that command.
struct GuardCase {
    const char* name;
    bool fullscreen_on;
    bool game_hidden;
    WPARAM command;
    bool dropped;
};

class ScreenSaverGuardTest : public FrameworkTest,
                             public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ScreenSaverGuardTest, PostedToTheWindowAndToTheThread) {
    const GuardCase& row = GetParam();
    form_.FullscreenOn = row.fullscreen_on;
    form_.GameHidden = row.game_hidden;
    PostMessageW(main_window_, WM_SYSCOMMAND, row.command, 0);
    // A thread message has no window, so dispatching it reaches no window procedure. Only the hook
    // sees this copy, and spy_.dropped is what shows its fate.
    PostThreadMessageW(GetCurrentThreadId(), WM_SYSCOMMAND, row.command, 0);
    application_.ProcessMessages();

    EXPECT_EQ(Reached(WM_SYSCOMMAND, row.command), !row.dropped);
    // One drop for each of the two posts. In the row "fullscreen_shown" both copies are dropped
    // and the window gets nothing; in "windowed" none is dropped and the window gets its own copy.
    const std::size_t expected_drops = row.dropped ? 2 : 0;
    EXPECT_EQ(spy_.dropped.size(), expected_drops);
    EXPECT_TRUE(spy_.record_unchanged);
}

// Only fullscreen on, the game shown and the exact command together cause a drop. SC_SCREENSAVE is
// 0xF140, so the row "low_bits_set" posts 0xF142, which passes because the low bits are not masked
// off.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenSaverGuardTest,
    ::testing::Values(GuardCase{"windowed", false, false, kScreenSave, false},
                      GuardCase{"fullscreen_shown", true, false, kScreenSave, true},
                      GuardCase{"fullscreen_hidden", true, true, kScreenSave, false},
                      GuardCase{"low_bits_set", true, false, kScreenSave | 0x2, false},
                      GuardCase{"close_command", true, false, SC_CLOSE, false},
                      GuardCase{"monitor_power", true, false, SC_MONITORPOWER, false}),
    CaseName{});

// The message number has to match as well: the screen saver's value in wParam is not enough for a
// drop, even in the state where the guard is active.
TEST_F(FrameworkTest, OtherMessagesWithTheScreenSaverValuePass) {
    form_.FullscreenOn = true;
    PostMessageW(main_window_, WM_APP, kScreenSave, 0);
    application_.ProcessMessages();
    EXPECT_TRUE(Reached(WM_APP, kScreenSave));
    EXPECT_TRUE(spy_.dropped.empty());
}

TEST_F(FrameworkTest, RunLoopCallsTheHookAndEndsOnQuitWithoutHandingItOver) {
    form_.FullscreenOn = true;
    PostMessageW(main_window_, WM_SYSCOMMAND, kScreenSave, 0);
    PostMessageW(main_window_, WM_APP + 1, 0, 0);
    // Called before Run, so the loop starts with the end already asked for. The two messages
    // posted earlier must still be handled before it returns.
    application_.Terminate();
    application_.Run();

    EXPECT_TRUE(application_.Terminated());
    EXPECT_FALSE(Reached(WM_SYSCOMMAND, kScreenSave));
    EXPECT_TRUE(Reached(WM_APP + 1, 0));
    EXPECT_EQ(spy_.dropped, std::vector<UINT>{WM_SYSCOMMAND});
    for (UINT message : spy_.seen) {
        EXPECT_NE(message, static_cast<UINT>(WM_QUIT));
    }
}

TEST_F(FrameworkTest, PumpingTakesEverythingWaitingAndDoesNotBlock) {
    for (int i = 0; i < 5; ++i) {
        PostMessageW(main_window_, WM_APP + 2, static_cast<WPARAM>(i), 0);
    }
    const ULONGLONG start = GetTickCount64();
    application_.ProcessMessages();
    // The bound is wide for the sake of slow machines; it is there to catch a pump that waits for
    // more messages once the queue is empty.
    EXPECT_LT(GetTickCount64() - start, 1000u);
    EXPECT_EQ(g_reached.size(), 5u);
    MSG left;
    // PM_NOREMOVE only looks. This relies on the timer that SetUp switched off, as a tick could be
    // waiting here.
    EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(FrameworkTest, QuitTakenByPumpingOnlyMarksTheApplication) {
    application_.Terminate();
    // Posted after the request to end, yet it has to reach the window in the same ProcessMessages
    // call: pumping does not stop at the quit.
    PostMessageW(main_window_, WM_APP + 3, 0, 0);
    application_.ProcessMessages();
    EXPECT_TRUE(application_.Terminated());
    EXPECT_TRUE(Reached(WM_APP + 3, 0));
}

TEST_F(FrameworkTest, CloseRequestAndEndOfSessionAskForTheEnd) {
    PostMessageW(main_window_, WM_CLOSE, 0, 0);
    application_.ProcessMessages();
    // The second call takes up whatever handling WM_CLOSE left in the queue.
    application_.ProcessMessages();
    EXPECT_TRUE(application_.Terminated());
    // The default handling of WM_CLOSE would destroy the window; here it has to survive the
    // request.
    EXPECT_TRUE(IsWindow(main_window_));
    // Sent, not posted, so it goes straight to the window procedure and past the loops and the
    // hook. TRUE lets the session end.
    EXPECT_EQ(SendMessageW(main_window_, WM_QUERYENDSESSION, 0, 0), TRUE);
}

TEST_F(FrameworkTest, WaitForMessageReturnsWhenAMessageArrives) {
    std::atomic<bool> posted{false};
    // Taken here because inside the lambda the call would give the poster's own thread.
    const DWORD thread = GetCurrentThreadId();
    std::thread poster([&] {
        Sleep(50);
        PostThreadMessageW(thread, WM_APP + 4, 0, 0);
        posted = true;
    });
    const ULONGLONG start = GetTickCount64();
    application_.WaitForMessage(std::chrono::milliseconds(5000));
    const ULONGLONG waited = GetTickCount64() - start;
    poster.join();
    EXPECT_TRUE(posted);
    // Below the timeout of 5000 ms, so a wait that ended by running out of time fails the case.
    EXPECT_LT(waited, 4000u);
}

TEST_F(FrameworkTest, WaitForMessageGivesUpAfterItsTimeout) {
    const ULONGLONG start = GetTickCount64();
    application_.WaitForMessage(std::chrono::milliseconds(30));
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST_F(FrameworkTest, TimerTicksComeThroughTheLoopsAndTheHook) {
    application_.SetTimerEnabled(kTimerOn);
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 2000) {
        // Each turn waits at most about 10 ms before pumping, so the loop gets many chances at a
        // tick within its 2 s.
        application_.WaitForMessage(std::chrono::milliseconds(10));
        application_.ProcessMessages();
        bool ticked = false;
        for (UINT message : spy_.seen) {
            ticked = ticked || message == WM_TIMER;
        }
        if (ticked) {
            SUCCEED();
            return;
        }
    }
    ADD_FAILURE() << "no timer message reached the hook within 2 s";
}

// The message box takes its caption from the executable's name; a watcher closes it.
TEST_F(FrameworkTest, MessageBoxIsCaptionedWithTheApplicationTitle) {
    std::wstring caption;
    // ShowMessage does not return until the box is closed, so the watcher has to be running before
    // it is called.
    std::thread watcher([&] {
        // Looks up to 500 times, 20 ms apart, which gives the box about 10 s to appear.
        for (int i = 0; i < 500; ++i) {
            // #32770 is the window class of the system's dialog boxes, message boxes included.
            HWND box = FindWindowW(L"#32770", application_.Title().c_str());
            if (box != nullptr) {
                wchar_t text[128] = {};
                GetWindowTextW(box, text, 128);
                caption = text;
                // Has the effect of pressing OK. It is posted so that the watcher need not wait
                // for the box to handle it.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    });
    application_.ShowMessage(kInitErrorText);
    watcher.join();
    // The join above makes it valid to read what the watcher wrote. The caption stays empty when
    // no box was found.
    EXPECT_EQ(caption, application_.Title().view());
    // The name of this test's executable without its extension, so renaming the test program means
    // changing this text.
    EXPECT_EQ(application_.Title().view(), L"tolvera_wine_framework");
}

}  // namespace
}  // namespace tolvera::win32
