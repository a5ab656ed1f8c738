// One ordered record of every platform call the manager makes on the simulated desktop, each
// call a value: its operation and its arguments, windows named by their labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace tolvera::sim {

enum class Op : std::uint8_t {
    // WindowManager
    FindTopLevel,
    FindChild,
    Info,
    WindowAbove,
    WindowProcess,
    Foreground,
    ActiveWindow,
    Activate,
    BringToForeground,
    Show,
    Place,
    Metric,
    Answers,
    SetStyle,
    SetExStyle,
    RefreshFrame,
    // DisplayDriver and DisplayObject; Release is the object's destruction
    Create,
    Release,
    SetCooperativeLevel,
    SetDisplayMode,
    TestCooperativeLevel,
    // Application, and what the simulation runs through it
    Initialize,
    CreateForm,
    SetShowMainForm,
    SetMessageHook,
    SetTimerEnabled,
    Run,
    Terminate,
    ProcessMessages,
    WaitForMessage,
    ShowMessage,
    Halt,
    FormDestroy,
    Tick,
    EndSession,
    // PowerRequests, InstanceLock, WineServices
    KeepDisplayOn,
    AcquireInstance,
    ReleaseInstance,
    AwaitWindowStateThreads,
    ChangeModeAside,
    CurrentMode,
    // DpiAwareness
    WindowContext,
    ThreadContext,
    AdoptThreadContext,
    ProcessAwareness,
    AdoptProcessAwareness,
};

// One platform call. Only the fields of its operation are set; the others keep their defaults.
struct Call {
    Op op{};
    std::string window{};                     // the window called on (FindChild: the parent)
    std::string after{};                      // FindChild: the window the search starts after
    std::optional<std::string> class_name{};  // FindTopLevel, FindChild; none: any class
    std::optional<std::string> title{};       // FindTopLevel, FindChild; none: any title
    std::string text{};                       // ShowMessage
    ZOrder z = ZOrder::Top;
    ShowCommand show = ShowCommand::Restore;
    SystemMetric metric = SystemMetric::CxScreen;
    std::int32_t x = 0;  // Place
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    // SetCooperativeLevel's and SetDisplayMode's flags, SetStyle's and SetExStyle's styles
    std::uint32_t flags = 0;
    // SetDisplayMode; ChangeModeAside (width and height 0: the desktop's mode)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bpp = 0;
    std::uint32_t refresh = 0;
    // Tick: its number; WaitForMessage, AwaitWindowStateThreads: ms; AdoptThreadContext: the
    // context; ProcessAwareness: the process; AdoptProcessAwareness: the awareness
    std::int64_t count = 0;
    bool on = false;  // SetShowMainForm, SetTimerEnabled, EndSession, KeepDisplayOn

    friend bool operator==(const Call&, const Call&) = default;

    static Call Of(Op op) { return Call{.op = op}; }
    static Call On(Op op, std::string window) {
        return Call{.op = op, .window = std::move(window)};
    }
    static Call FindTopLevel(const wchar_t* class_name, const wchar_t* title);
    static Call FindChild(std::string parent, std::string after, const wchar_t* class_name,
                          const wchar_t* title);
    static Call Show(std::string window, ShowCommand command);
    static Call Place(std::string window, ZOrder z, int x, int y, int cx, int cy);
    static Call Metric(SystemMetric metric);
    static Call SetStyle(Op op, std::string window, std::uint32_t style);
    static Call SetCooperativeLevel(std::string window, std::uint32_t flags);
    static Call SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                               std::uint32_t refresh, std::uint32_t flags);
    static Call Switch(Op op, bool on);
    static Call Counted(Op op, std::int64_t count);
    static Call ShowMessage(const wchar_t* text);
    // Empty: back to the desktop's mode.
    static Call ChangeModeAside(std::optional<std::pair<std::uint32_t, std::uint32_t>> size);
};

const char* Name(Op op);
const char* Name(ZOrder z);
const char* Name(ShowCommand command);
const char* Name(SystemMetric metric);
// As the log's dump shows it: the operation, then its arguments.
std::string ToString(const Call& call);
std::ostream& operator<<(std::ostream& out, const Call& call);
void PrintTo(const Call& call, std::ostream* out);

// What a test looks for in the log: every call of one operation, one exact call, or the calls
// a predicate picks.
class CallMatch {
public:
    CallMatch(Op op) : op_(op) {}                     // NOLINT: every call of the operation
    CallMatch(Call call) : call_(std::move(call)) {}  // NOLINT: exactly this call
    explicit CallMatch(std::function<bool(const Call&)> picks) : picks_(std::move(picks)) {}
    bool operator()(const Call& call) const;

private:
    std::optional<Op> op_;
    std::optional<Call> call_;
    std::function<bool(const Call&)> picks_;
};

class CallLog {
public:
    void Add(Call call);
    const std::vector<Call>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    void Clear();

    std::size_t Count(const CallMatch& match) const;
    // The first entry at or after `from` that matches, or npos.
    std::size_t Find(const CallMatch& match, std::size_t from = 0) const;
    // The entries from `from` on that match one of `matches`, in their order.
    std::vector<Call> Only(std::initializer_list<CallMatch> matches, std::size_t from = 0) const;
    std::vector<Call> Since(std::size_t from) const;
    std::string Dump(std::size_t from = 0) const;

    // After the program end nothing may call the platform any more; calls made anyway are
    // kept apart so that a test can tell.
    void MarkProgramEnd();
    bool ProgramEnded() const { return ended_; }
    const std::vector<Call>& AfterEnd() const { return after_end_; }

    static constexpr std::size_t npos = std::string::npos;

private:
    std::vector<Call> entries_;
    std::vector<Call> after_end_;
    bool ended_ = false;
};

// ASCII rendering of a wide string for the log; a null string is "*".
std::string Narrow(const wchar_t* text);
std::string Narrow(std::wstring_view text);
std::string Hex(std::uint64_t value);

}  // namespace tolvera::sim
