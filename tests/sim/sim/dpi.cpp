/*
 * Answers DPI questions for a simulated desktop from three stores: a map of awareness by process,
 * an optional override for the manager's thread, and a scale in percent. A lookup goes from the
 * thread override to the manager's process and then to Unaware; the result, with the display mode,
 * gives a DPI, and MulDiv and MapRect convert coordinates between two of those. The calls that
 * stand for the system's API log themselves first, then check the simulated API level, so a
 * refused call is still on record.
 */
#include "sim/dpi.h"

#include <cstdlib>

#include "sim/desktop.h"

namespace tolvera::sim {
namespace {

constexpr std::uintptr_t kContextBase = 0x6010;

// Its own, and the DPI_AWARENESS_CONTEXT_* values that user32 takes, -1 to -4.
std::optional<Awareness> AwarenessOf(DpiContext context) {
    const auto value = static_cast<std::uintptr_t>(context);
    const auto system = static_cast<std::intptr_t>(value);
    // The enum's order carries this: -1 gives 0, Unaware, and -4 gives 3, PerMonitorV2.
    // ContextOf's own values run from 0x6010 to 0x6013 in the same order.
    if (system <= -1 && system >= -4) {
        return static_cast<Awareness>(-1 - system);
    }
    if (value < kContextBase ||
        value > kContextBase + static_cast<std::uintptr_t>(Awareness::PerMonitorV2)) {
        return std::nullopt;
    }
    return static_cast<Awareness>(value - kContextBase);
}

ProcessDpiAwareness ProcessValueOf(Awareness awareness) {
    switch (awareness) {
        case Awareness::Unaware:
            return ProcessDpiAwareness::Unaware;
        case Awareness::System:
            return ProcessDpiAwareness::SystemAware;
        // The process-level enum has one per-monitor value, so v1 and v2 read the same here.
        case Awareness::PerMonitor:
        case Awareness::PerMonitorV2:
            break;
    }
    return ProcessDpiAwareness::PerMonitorAware;
}

}  // namespace

DpiContext ContextOf(Awareness awareness) {
    return static_cast<DpiContext>(kContextBase + static_cast<std::uintptr_t>(awareness));
}

int MulDiv(int value, int to, int from) {
    // The product is formed in 64 bits because two ints can overflow 32. Half the divisor is added
    // with the product's sign, since division truncates toward zero: -3 * 150 / 100 becomes (-450
    // - 50) / 100 = -5. `from` must be positive.
    const std::int64_t product = std::int64_t{value} * to;
    const std::int64_t half = from / 2;
    return static_cast<int>(product >= 0 ? (product + half) / from : (product - half) / from);
}

Rect MapRect(const Rect& rect, int to, int from) {
    if (to == from) {
        return rect;
    }
    // Each edge is rounded by itself, so rectangles that share an edge still do, but widths can
    // differ: from 100 to 150, 0..1 becomes 0..2 and 1..2 becomes 2..3.
    return Rect{MulDiv(rect.left, to, from), MulDiv(rect.top, to, from),
                MulDiv(rect.right, to, from), MulDiv(rect.bottom, to, from)};
}

const char* Name(Awareness awareness) {
    switch (awareness) {
        case Awareness::Unaware:
            return "Unaware";
        case Awareness::System:
            return "SystemAware";
        case Awareness::PerMonitor:
            return "PerMonitor";
        case Awareness::PerMonitorV2:
            return "PerMonitorV2";
    }
    return "?";
}

void SimDpi::DeclareInManifest(std::optional<Awareness> declared) {
    // Works on the manager set at this moment, so SetManagerProcess has to come first. Declaring
    // nothing reopens AdoptProcessAwareness.
    process_fixed_ = declared.has_value();
    if (declared.has_value()) {
        processes_[manager_] = *declared;
    } else {
        processes_.erase(manager_);
    }
}

// A window takes the awareness of the thread that creates it, the process's unless the thread
// has one of its own.
Awareness SimDpi::ForNewWindow(std::uint32_t process, bool main_form) {
    if (main_form) {
        process_fixed_ = true;
    }
    return process == manager_ ? ThreadAwareness() : ProcessOf(process);
}

Awareness SimDpi::ThreadAwareness() const {
    return thread_.value_or(ProcessOf(manager_));
}

Awareness SimDpi::ProcessOf(std::uint32_t process) const {
    const auto it = processes_.find(process);
    return it == processes_.end() ? Awareness::Unaware : it->second;
}

int SimDpi::MonitorDpi(const DisplayMode& mode) const {
    // At a scale of 150, 800 x 600 gives 96 and other modes give 96 * 150 / 100 = 144.
    if (mode.width == 800 && mode.height == 600 && !scale_at_every_mode_) {
        return kBaseDpi;
    }
    return MulDiv(kBaseDpi, scale_, 100);
}

int SimDpi::DpiOf(Awareness awareness, const DisplayMode& mode) const {
    return awareness == Awareness::Unaware ? kBaseDpi : MonitorDpi(mode);
}

DpiContext SimDpi::WindowContext(WindowHandle window) {
    log_.Add(Call::On(Op::WindowContext, desktop_.Label(window)));
    if (api_ < DpiApi::PerThread || !desktop_.Exists(window)) {
        return kNoDpiContext;
    }
    return ContextOf(desktop_.Get(window).awareness);
}

DpiContext SimDpi::ThreadContext() {
    log_.Add(Call::Of(Op::ThreadContext));
    return api_ < DpiApi::PerThread ? kNoDpiContext : ContextOf(ThreadAwareness());
}

// The override is saved before the body replaces it, so nested scopes unwind correctly, and an
// AdoptThreadContext made inside one ends with it.
SimDpi::ProcedureScope::ProcedureScope(SimDpi& dpi, Awareness window)
    : dpi_(dpi), before_(dpi.thread_) {
    if (dpi.api_ >= DpiApi::PerThread) {
        dpi.thread_ = window;
    }
}

bool SimDpi::AdoptThreadContext(DpiContext context) {
    log_.Add(Call{.op = Op::AdoptThreadContext, .count = static_cast<std::int64_t>(context)});
    const std::optional<Awareness> awareness = AwarenessOf(context);
    // The empty check must precede the dereference on the next line.
    if (api_ < DpiApi::PerThread || !awareness.has_value() ||
        (*awareness == Awareness::PerMonitorV2 && api_ < DpiApi::PerThreadV2)) {
        return false;
    }
    thread_ = *awareness;
    return true;
}

std::optional<ProcessDpiAwareness> SimDpi::ProcessAwareness(std::uint32_t process) {
    log_.Add(Call{.op = Op::ProcessAwareness, .count = process});
    if (api_ < DpiApi::PerProcess || process == 0) {
        return std::nullopt;
    }
    return ProcessValueOf(ProcessOf(process));
}

bool SimDpi::AdoptProcessAwareness(ProcessDpiAwareness awareness) {
    log_.Add(Call{.op = Op::AdoptProcessAwareness, .count = static_cast<std::int64_t>(awareness)});
    if (api_ < DpiApi::PerProcess || process_fixed_) {
        return false;
    }
    // One success closes this path; a later call returns false even for the same value.
    process_fixed_ = true;
    processes_[manager_] = awareness == ProcessDpiAwareness::Unaware       ? Awareness::Unaware
                           : awareness == ProcessDpiAwareness::SystemAware ? Awareness::System
                                                                           : Awareness::PerMonitor;
    return true;
}

}  // namespace tolvera::sim
