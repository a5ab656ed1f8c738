// The project's own small application framework on plain Win32: the application object with
// its run loop and pumping, the hidden main window, its 10 ms timer and the message box.
#pragma once

#include <windows.h>

#include "core/platform.h"
#include "core/title.h"
#include "win32/handles.h"

namespace tolvera::win32 {

class Win32Application final : public Application {
public:
    explicit Win32Application(HINSTANCE instance);
    Win32Application(const Win32Application&) = delete;
    Win32Application& operator=(const Win32Application&) = delete;
    ~Win32Application() override;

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
    std::chrono::milliseconds Now() override;
    void ShowMessage(const wchar_t* text) override;
    [[noreturn]] void Halt() override;

    const tolvera::Title& Title() const { return title_; }

private:
    static LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) noexcept;
    LRESULT HandleMainWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Takes one waiting message, if any, and gives it its handling; false when none waited.
    bool HandleMessage();
    // Everything but the quit message: the hook first, then translation and dispatch.
    void Handle(MSG& msg);

    HINSTANCE instance_;
    tolvera::Title title_;
    ATOM main_class_ = 0;
    UniqueWindow main_window_;
    TMainForm* form_ = nullptr;
    MessageHook* hook_ = nullptr;
    bool show_main_form_ = true;
    bool terminated_ = false;
};

}  // namespace tolvera::win32
