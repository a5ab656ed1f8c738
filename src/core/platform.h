// The manager's view of the platform: the window manager, DirectDraw and the application
// object, each behind a narrow interface. The Win32 adapters implement them for the real
// program, the simulated desktop for the host tests. Nothing here includes windows.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tolvera {

enum class WindowHandle : std::uintptr_t {};
inline constexpr WindowHandle kNoWindow{};

using HResult = std::int32_t;
inline constexpr HResult kDdOk = 0;
// DirectDraw's results are MAKE_HRESULT(1, 0x876, code).
inline constexpr HResult MakeDdResult(std::uint32_t code) {
    return static_cast<HResult>(0x88760000u | code);
}
inline constexpr HResult kDdErrNoExclusiveMode = MakeDdResult(225);
inline constexpr HResult kDdErrExclusiveModeAlreadySet = MakeDdResult(581);
inline constexpr HResult kDdErrWrongMode = MakeDdResult(587);
inline constexpr HResult kDdErrInvalidMode = MakeDdResult(120);
inline constexpr HResult kDdErrNoDirectDrawHw = MakeDdResult(563);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005u);         // E_FAIL
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);      // E_NOTIMPL
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);  // E_OUTOFMEMORY

inline constexpr std::uint32_t kDdsclFullscreen = 0x01;
inline constexpr std::uint32_t kDdsclNormal = 0x08;
inline constexpr std::uint32_t kDdsclExclusive = 0x10;

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A window's outer and client rectangles, in screen coordinates, and its styles, as
// GetWindowInfo reports them. A minimized window's rectangles are those of its icon.
struct WindowInfo {
    Rect window;
    Rect client;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// Window style bits, as GetWindowLongW reports them.
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsMaximize = 0x01000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;
inline constexpr std::uint32_t kWsExWindowEdge = 0x00000100;
inline constexpr std::uint32_t kWsExClientEdge = 0x00000200;

enum class ShowCommand { Minimize = 6, Restore = 9 };
enum class ZOrder { Top, TopMost, NoTopMost };
enum class SystemMetric {
    CxScreen = 0,
    CyScreen = 1,
    CyCaption = 4,
    CxDlgFrame = 7,
    CyDlgFrame = 8
};

// user32, one real call per method; no result is judged by the manager but the lookups'. A
// call on a window of another thread never waits for that thread longer than one tick period:
// what it asks of the window, that thread carries out when it next takes its messages.
class WindowManager {
public:
    virtual ~WindowManager() = default;
    // FindWindowW; a null title matches any title.
    virtual WindowHandle FindTopLevel(const wchar_t* class_name, const wchar_t* title) = 0;
    // FindWindowExW; a null parent means the desktop, that is the top-level windows.
    virtual WindowHandle FindChild(WindowHandle parent, WindowHandle after,
                                   const wchar_t* class_name, const wchar_t* title) = 0;
    // GetWindowInfo; false when the call fails.
    virtual bool Info(WindowHandle window, WindowInfo& out) = 0;
    // GetWindow(GW_HWNDPREV): the window just above in the z-order, null for the topmost.
    virtual WindowHandle WindowAbove(WindowHandle window) = 0;
    // GetWindowThreadProcessId; 0 when the window does not exist.
    virtual std::uint32_t WindowProcess(WindowHandle window) = 0;
    virtual WindowHandle Foreground() = 0;
    virtual WindowHandle ActiveWindow() = 0;
    virtual void Activate(WindowHandle window) = 0;           // SetActiveWindow
    virtual void BringToForeground(WindowHandle window) = 0;  // SetForegroundWindow
    // ShowWindowAsync.
    virtual void Show(WindowHandle window, ShowCommand command) = 0;
    // SetWindowPos with SWP_ASYNCWINDOWPOS alone: position, size and z-order all take effect.
    virtual void Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) = 0;
    virtual int Metric(SystemMetric metric) = 0;
    // SendMessageTimeoutW with WM_NULL: whether the window's thread answers within one tick
    // period, so that a call that waits for it would not wait longer.
    virtual bool Answers(WindowHandle window) = 0;
    // SetWindowLongW with GWL_STYLE and GWL_EXSTYLE; each waits for the window's thread.
    virtual void SetStyle(WindowHandle window, std::uint32_t style) = 0;
    virtual void SetExStyle(WindowHandle window, std::uint32_t ex_style) = 0;
    // SetWindowPos with SWP_FRAMECHANGED and SWP_ASYNCWINDOWPOS, nothing else changed: the
    // window takes the frame of its new styles.
    virtual void RefreshFrame(WindowHandle window) = 0;
};

// A DPI awareness context as user32 hands it out (DPI_AWARENESS_CONTEXT): the coordinate space
// of the windows created in it. Only the system reads it.
enum class DpiContext : std::uintptr_t {};
inline constexpr DpiContext kNoDpiContext{};
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE: the screen's own pixels.
inline constexpr DpiContext kScreenPixelsContext{static_cast<std::uintptr_t>(-3)};

// PROCESS_DPI_AWARENESS.
enum class ProcessDpiAwareness : std::int32_t { Unaware = 0, SystemAware = 1, PerMonitorAware = 2 };

// The DPI awareness of windows, threads and processes. On a scaled desktop Windows converts every
// coordinate that passes between awarenesses: a thread reads and places other programs' windows,
// and reads the system metrics, in its own. A window is made in its thread's awareness, and
// Windows runs the window's procedure in it, giving the thread its own back afterwards. user32
// has the window's and the thread's from Windows 10 1607 on, shcore the process's from 8.1 on;
// where they are missing the calls fail.
class DpiAwareness {
public:
    virtual ~DpiAwareness() = default;
    // GetWindowDpiAwarenessContext; kNoDpiContext where it is missing or the window has gone.
    virtual DpiContext WindowContext(WindowHandle window) = 0;
    // GetThreadDpiAwarenessContext; kNoDpiContext where it is missing.
    virtual DpiContext ThreadContext() = 0;
    // SetThreadDpiAwarenessContext for the calling thread; false where it is missing or refuses.
    virtual bool AdoptThreadContext(DpiContext context) = 0;
    // GetProcessDpiAwareness; empty where it is missing or the process cannot be read.
    virtual std::optional<ProcessDpiAwareness> ProcessAwareness(std::uint32_t process) = 0;
    // SetProcessDpiAwareness for this process; Windows takes it only before the process's first
    // window, and never where its manifest declares an awareness.
    virtual bool AdoptProcessAwareness(ProcessDpiAwareness awareness) = 0;
};

// One IDirectDraw7 object; destroying it is its Release.
class DisplayObject {
public:
    virtual ~DisplayObject() = default;
    virtual HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) = 0;
    virtual HResult SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                                   std::uint32_t refresh, std::uint32_t flags) = 0;
    virtual HResult TestCooperativeLevel() = 0;
};

// DirectDrawCreateEx for IDirectDraw7 on the active display driver.
class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;
    // On kDdOk `out` holds the new object; on any other result it stays empty.
    virtual HResult Create(std::unique_ptr<DisplayObject>& out) = 0;
};

// SetThreadExecutionState: asks the system to keep the display on, or stops asking.
class PowerRequests {
public:
    virtual ~PowerRequests() = default;
    virtual void KeepDisplayOn(bool on) = 0;
};

// A message as the GUI thread's loops remove it from the queue.
struct Message {
    WindowHandle window = kNoWindow;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::uint32_t time = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Message&, const Message&) = default;
};

// Sees every message (but the quit message) that the application's loops remove, before
// translation and dispatch; setting `handled` to true drops the message.
class MessageHook {
public:
    virtual ~MessageHook() = default;
    virtual void OnMessage(const Message& message, bool& handled) = 0;
};

class TMainForm;

// The application object: the run loop, its pumping, the main window and its timer,
// the message box and the program end.
class Application {
public:
    virtual ~Application() = default;
    virtual void Initialize() = 0;
    // Creates the hidden main window for `form` and then runs form.FormCreate(); false, and
    // no FormCreate, when the window class or the window cannot be created.
    virtual bool CreateForm(TMainForm& form) = 0;
    virtual void SetShowMainForm(bool show) = 0;
    virtual void SetMessageHook(MessageHook* hook) = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;
    virtual void Run() = 0;
    // Posts the quit message and returns at once.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
    // Handles every waiting message and returns once the queue is empty; never blocks.
    virtual void ProcessMessages() = 0;
    // Blocks until a message is waiting or `timeout` has passed.
    virtual void WaitForMessage(std::chrono::milliseconds timeout) = 0;
    // A steady clock, for what must not happen more often than a given rate.
    virtual std::chrono::milliseconds Now() = 0;
    // A modal message box captioned with the application's title.
    virtual void ShowMessage(const wchar_t* text) = 0;
    // The program end: destroys the main window (its FormDestroy first) and exits with
    // code 0. The real program never returns from it; the simulation does, and the caller
    // then returns at once.
    virtual void Halt() = 0;
};

}  // namespace tolvera
