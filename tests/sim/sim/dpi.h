// DPI virtualization on a scaled desktop, as Windows 10 does it: each process's and each thread's
// awareness, each window's as it was created, and the coordinates converted with MulDiv's
// rounding whenever they pass between awarenesses. A window keeps its coordinates in its own
// pixels: what its program set, its program reads back unchanged.
//
// One monitor, whose scale is the system's: a system-aware program then reads as a per-monitor
// aware one does, and per-monitor v2 differs from v1 only in what the model has not (dialogs,
// the scaling of non-client areas on a change of monitor).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "core/platform.h"
#include "sim/call_log.h"

namespace tolvera::sim {

// A program's awareness, as it declares it in its manifest or sets it before its first window.
enum class Awareness : std::uint8_t { Unaware, System, PerMonitor, PerMonitorV2 };

// Which of the DPI functions the simulated Windows has.
enum class DpiApi : std::uint8_t {
    None,         // Vista to 8: nothing can be learnt of another program
    PerProcess,   // 8.1 to 10 1511: shcore's GetProcessDpiAwareness and SetProcessDpiAwareness
    PerThread,    // 10 1607: the window's and the thread's contexts as well
    PerThreadV2,  // 10 1703 and later: per-monitor v2 as well
};

inline constexpr int kBaseDpi = 96;

// The simulation's own DPI_AWARENESS_CONTEXT of each awareness.
DpiContext ContextOf(Awareness awareness);

struct DisplayMode;
class SimWindowManager;

// value * to / from, rounded to the nearest, halves away from zero, as Windows' MulDiv.
int MulDiv(int value, int to, int from);
Rect MapRect(const Rect& rect, int to, int from);

class SimDpi final : public DpiAwareness {
public:
    SimDpi(CallLog& log, const SimWindowManager& desktop) : log_(log), desktop_(desktop) {}

    // --- the world, as a test arranges it ---
    // The scale the player chose, in percent. Windows offers none above 100 % at 800 x 600, so
    // while the display is in the fullscreen mode every program reads the screen's own pixels;
    // Wine 10 keeps the scale at every mode.
    void SetScale(int percent) { scale_ = percent; }
    void KeepScaleAtEveryMode() { scale_at_every_mode_ = true; }
    int scale() const { return scale_; }
    void SetApi(DpiApi api) { api_ = api; }
    // The awareness of `process` for the windows it creates from now on; unaware until set.
    void SetProcessAwareness(std::uint32_t process, Awareness awareness) {
        processes_[process] = awareness;
    }
    // The manager's process, whose thread makes every call, and whose manifest declares the
    // awareness `declared` (none: it declares nothing, and is unaware until it sets one).
    void SetManagerProcess(std::uint32_t process) { manager_ = process; }
    void DeclareInManifest(std::optional<Awareness> declared);

    // --- what the desktop asks of it ---
    // The awareness of a window that `process` creates now.
    Awareness ForNewWindow(std::uint32_t process, bool main_form);
    // The awareness in which the manager's thread reads and places, and its process's.
    Awareness ThreadAwareness() const;
    Awareness ManagerProcessAwareness() const { return ProcessOf(manager_); }
    // The DPI of the pixels of a program of `awareness`, and of the screen's own, on a display
    // in `mode`.
    int DpiOf(Awareness awareness, const DisplayMode& mode) const;
    int ThreadDpi(const DisplayMode& mode) const { return DpiOf(ThreadAwareness(), mode); }
    // That of the manager's threads that keep its process's awareness.
    int ProcessDpi(const DisplayMode& mode) const { return DpiOf(ProcessOf(manager_), mode); }
    int MonitorDpi(const DisplayMode& mode) const;

    // --- DpiAwareness ---
    DpiContext WindowContext(WindowHandle window) override;
    DpiContext ThreadContext() override;
    bool AdoptThreadContext(DpiContext context) override;
    std::optional<ProcessDpiAwareness> ProcessAwareness(std::uint32_t process) override;
    bool AdoptProcessAwareness(ProcessDpiAwareness awareness) override;

    // Windows runs a window's procedure in that window's awareness, and gives the thread its own
    // back afterwards (from 10 1607 on, where a thread has one of its own).
    class ProcedureScope {
    public:
        ProcedureScope(SimDpi& dpi, Awareness window);
        ProcedureScope(const ProcedureScope&) = delete;
        ProcedureScope& operator=(const ProcedureScope&) = delete;
        ~ProcedureScope() { dpi_.thread_ = before_; }

    private:
        SimDpi& dpi_;
        std::optional<Awareness> before_;
    };

private:
    Awareness ProcessOf(std::uint32_t process) const;

    CallLog& log_;
    const SimWindowManager& desktop_;
    int scale_ = 100;
    bool scale_at_every_mode_ = false;
    DpiApi api_ = DpiApi::PerThreadV2;
    std::map<std::uint32_t, Awareness> processes_;
    std::uint32_t manager_ = 0;
    std::optional<Awareness> thread_;
    // SetProcessDpiAwareness fails once the manifest or an earlier call has set the awareness,
    // and once the process has made its first window.
    bool process_fixed_ = false;
};

// The scales a player can choose in Windows' display settings, up to 250 %.
inline constexpr int kScales[] = {100, 125, 150, 175, 200, 250};

const char* Name(Awareness awareness);

}  // namespace tolvera::sim
