/*
 * Declares the user32 form of the portable window operations, which has no fields: each answer is
 * read from Windows at the time of the call.
 */
#pragma once

#include "core/platform.h"

namespace tolvera::win32 {

class Win32WindowManager final : public WindowManager {
public:
    WindowHandle FindTopLevel(const wchar_t* class_name, const wchar_t* title) override;
    WindowHandle FindChild(WindowHandle parent, WindowHandle after, const wchar_t* class_name,
                           const wchar_t* title) override;
    bool Info(WindowHandle window, WindowInfo& out) override;
    WindowHandle WindowAbove(WindowHandle window) override;
    std::uint32_t WindowProcess(WindowHandle window) override;
    WindowHandle Foreground() override;
    WindowHandle ActiveWindow() override;
    void Activate(WindowHandle window) override;
    void BringToForeground(WindowHandle window) override;
    // For a window of another thread, returning from Show, Place or RefreshFrame does not mean
    // that the change has happened; Info called right after may still give the old state.
    void Show(WindowHandle window, ShowCommand command) override;
    void Place(WindowHandle window, ZOrder z, int x, int y, int cx, int cy) override;
    int Metric(SystemMetric metric) override;
    // Can hold the caller for up to a tick period.
    bool Answers(WindowHandle window) override;
    void SetStyle(WindowHandle window, std::uint32_t style) override;
    void SetExStyle(WindowHandle window, std::uint32_t ex_style) override;
    void RefreshFrame(WindowHandle window) override;
};

}  // namespace tolvera::win32
