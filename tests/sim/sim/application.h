// The simulated application object: a simulated clock, the GUI thread's message queue with
// its 10 ms timer, the message hook, the modal message box and the program end; also the
// power requests and the single-instance lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/startup.h"
#include "sim/call_log.h"
#include "sim/desktop.h"

namespace tolvera::sim {

inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmUser = 0x0400;

inline constexpr std::uint32_t kManagerProcess = 100;

// What WM_ENDSESSION tells: whether Windows really ends.
enum class SessionEnd : bool { Cancelled, Ending };

struct MessageBoxRecord {
    std::wstring text;
    std::wstring caption;
};

class SimApplication final : public Application {
public:
    using Event = std::function<void()>;
    using Millis = std::chrono::milliseconds;

    SimApplication(CallLog& log, SimWindowManager& windows);

    // --- Application ---
    void Initialize() override;
    bool CreateForm(TMainForm& form) override;
    void SetShowMainForm(bool show) override;
    void SetMessageHook(MessageHook* hook) override;
    void SetTimerEnabled(bool enabled) override;
    void Run() override;
    void Terminate() override;
    bool Terminated() const override { return terminated_; }
    void ProcessMessages() override;
    void WaitForMessage(std::chrono::milliseconds timeout) override;
    Millis Now() override { return now_; }
    void ShowMessage(const wchar_t* text) override;
    void Halt() override;

    // --- what a test arranges ---
    // Runs `event` once the simulated clock reaches `time`, whichever loop is then running.
    void At(Millis time, Event event);
    // Runs `event` just before the n-th tick (counting from 1, nested ticks included) is
    // dispatched.
    void AtTick(int n, Event event);
    // PostMessage to the manager's thread from outside.
    void Post(Message message);
    // kWmClose to the main window.
    void PostClose();
    // WM_ENDSESSION as Windows sends it: the application terminates and, when Windows really
    // ends, runs the program end at once.
    void EndSession(SessionEnd end);
    // The thread is busy for `time` without looking at its queue.
    void Busy(Millis time);
    // The message loop until `n` more outermost ticks have run, or the run has ended.
    void RunTicks(int n);
    // The simulated time after which every loop gives up (and the run counts as timed out).
    void SetTimeLimit(Millis limit) { limit_ = limit; }
    void SetModulePath(std::wstring path) { module_path_ = std::move(path); }
    // CreateForm cannot register the main window's class or create the window.
    bool form_window_fails = false;

    // --- what a test reads ---
    Millis now() const { return now_; }
    int ticks() const { return ticks_; }
    int outer_ticks() const { return outer_ticks_; }
    int max_nesting() const { return max_nesting_; }
    int waits() const { return waits_; }
    Millis waited() const { return waited_; }
    bool timed_out() const { return timed_out_; }
    bool halted() const { return halted_; }
    bool show_main_form() const { return show_main_form_; }
    bool timer_enabled() const { return timer_enabled_; }
    MessageHook* hook() const { return hook_; }
    TMainForm* form() const { return form_; }
    WindowHandle main_window() const { return main_window_; }
    WindowHandle timer_window() const { return timer_window_; }
    std::wstring title() const;
    const std::vector<MessageBoxRecord>& message_boxes() const { return boxes_; }
    // Messages that went past the hook to their window procedure, and those it dropped.
    const std::vector<Message>& dispatched() const { return dispatched_; }
    const std::vector<Message>& dropped() const { return dropped_; }

private:
    bool MessageWaiting() const;
    bool TakeMessage(Message& out);
    void Handle(const Message& message);
    void Dispatch(const Message& message);
    void RunTick();
    void PumpWaiting();
    void Loop(const std::function<bool()>& done);
    // Moves the clock to `time`, at most to the limit; false once the limit is reached.
    bool AdvanceTo(Millis time);
    Millis NextWakeUp(Millis latest) const;
    void RunDueEvents();

    CallLog& log_;
    SimWindowManager& windows_;
    std::wstring module_path_ = L"C:\\Games\\TolveraManager.exe";
    Millis now_{0};
    Millis limit_{5000};
    std::multimap<Millis, Event> events_;
    std::map<int, std::vector<Event>> tick_events_;
    std::deque<Message> queue_;
    bool quit_posted_ = false;
    bool terminated_ = false;
    bool halted_ = false;
    bool timed_out_ = false;
    int calls_past_limit_ = 0;
    int pumps_without_time_ = 0;
    bool show_main_form_ = true;
    MessageHook* hook_ = nullptr;
    TMainForm* form_ = nullptr;
    WindowHandle app_window_ = kNoWindow;
    WindowHandle main_window_ = kNoWindow;
    WindowHandle timer_window_ = kNoWindow;
    bool timer_enabled_ = false;
    Millis timer_due_{0};
    int ticks_ = 0;
    int outer_ticks_ = 0;
    int nesting_ = 0;
    int max_nesting_ = 0;
    int waits_ = 0;
    Millis waited_{0};
    std::vector<MessageBoxRecord> boxes_;
    std::vector<Message> dispatched_;
    std::vector<Message> dropped_;
};

class SimPower final : public PowerRequests {
public:
    explicit SimPower(CallLog& log) : log_(log) {}
    void KeepDisplayOn(bool on) override;
    bool display_kept_on() const { return on_; }
    int requests() const { return requests_; }

private:
    CallLog& log_;
    bool on_ = false;
    int requests_ = 0;
};

class SimInstanceLock final : public InstanceLock {
public:
    explicit SimInstanceLock(CallLog& log) : log_(log) {}
    bool Acquire() override;
    void Release() override;
    // Another process holds the mutex.
    bool held_elsewhere = false;
    bool held() const { return held_; }

private:
    CallLog& log_;
    bool held_ = false;
};

}  // namespace tolvera::sim
