#include "win32/application.h"

#include <array>

#include "core/identities.h"
#include "core/main_form.h"
#include "core/title.h"
#include "win32/hwnd.h"

namespace tolvera::win32 {
namespace {

constexpr UINT_PTR kTimerId = 1;

Message ToMessage(const MSG& msg) {
    return Message{FromHwnd(msg.hwnd), msg.message, msg.wParam, msg.lParam,
                   msg.time,           msg.pt.x,    msg.pt.y};
}

}  // namespace

Win32Application::Win32Application(HINSTANCE instance) : instance_(instance) {}

Win32Application::~Win32Application() {
    main_window_.reset();
    if (main_class_ != 0) {
        UnregisterClassW(kMainFormClass, instance_);
    }
}

void Win32Application::Initialize() {
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), path.size());
    title_ = ApplicationTitle(std::wstring_view(path.data(), length));
}

bool Win32Application::CreateForm(TMainForm& form) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Win32Application::MainWindowProc;
    window_class.hInstance = instance_;
    window_class.lpszClassName = kMainFormClass;
    main_class_ = RegisterClassExW(&window_class);
    if (main_class_ == 0) {
        return false;
    }
    // An ordinary top-level window, never shown: a later manager finds it by class and title,
    // which a message-only window would hide from FindWindowW.
    main_window_.reset(CreateWindowExW(0, kMainFormClass, kMainFormTitle, WS_OVERLAPPEDWINDOW,
                                       CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr,
                                       instance_, this));
    if (!main_window_) {
        return false;
    }
    form_ = &form;
    form.FormCreate();
    return true;
}

void Win32Application::SetShowMainForm(bool show) {
    show_main_form_ = show;
}

void Win32Application::SetMessageHook(MessageHook* hook) {
    hook_ = hook;
}

void Win32Application::SetTimerEnabled(bool enabled) {
    if (enabled) {
        SetTimer(main_window_.get(), kTimerId, static_cast<UINT>(kTickPeriod.count()), nullptr);
    } else {
        KillTimer(main_window_.get(), kTimerId);
    }
}

void Win32Application::Run() {
    if (show_main_form_) {
        ShowWindow(main_window_.get(), SW_SHOWDEFAULT);
    }
    // GetMessageW takes the next message or blocks until one arrives: under Wine one server
    // round trip a tick fewer than a peek that finds nothing and then WaitMessage.
    MSG msg;
    while (!terminated_) {
        const BOOL taken = GetMessageW(&msg, nullptr, 0, 0);
        if (taken == 0) {
            terminated_ = true;
        } else if (taken > 0) {
            Handle(msg);
        } else {
            WaitMessage();
        }
    }
}

void Win32Application::Terminate() {
    PostQuitMessage(0);
}

void Win32Application::ProcessMessages() {
    while (HandleMessage()) {
    }
}

void Win32Application::WaitForMessage(std::chrono::milliseconds timeout) {
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout.count()), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

std::chrono::milliseconds Win32Application::Now() {
    return std::chrono::milliseconds(GetTickCount64());
}

void Win32Application::ShowMessage(const wchar_t* text) {
    // Topmost and brought forward, or a player in front of a fullscreen game would not see it.
    // Owned by the hidden main window: Windows gives the show command of a process started
    // with STARTF_USESHOWWINDOW (hidden, minimized, maximized) to the first unowned captioned
    // window that the process shows, which would otherwise be this box.
    MessageBoxW(main_window_.get(), text, title_.c_str(), MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
}

void Win32Application::Halt() {
    main_window_.reset();
    ExitProcess(0);
}

bool Win32Application::HandleMessage() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (msg.message == WM_QUIT) {
        terminated_ = true;
    } else {
        Handle(msg);
    }
    return true;
}

void Win32Application::Handle(MSG& msg) {
    bool handled = false;
    if (hook_ != nullptr) {
        hook_->OnMessage(ToMessage(msg), handled);
    }
    if (!handled) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

LRESULT CALLBACK Win32Application::MainWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) noexcept {
    auto* self = win32::WindowObject<Win32Application>(window, message, lparam);
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->HandleMainWindowMessage(window, message, wparam, lparam);
}

LRESULT Win32Application::HandleMainWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam == kTimerId && form_ != nullptr) {
                form_->Timer1Timer();
            }
            return 0;
        case WM_CLOSE:
            // Closing the main form ends the run; the window goes with the program end.
            Terminate();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            Terminate();
            if (wparam != FALSE) {
                Halt();
            }
            return 0;
        case WM_DESTROY:
            if (form_ != nullptr) {
                form_->FormDestroy();
                form_ = nullptr;
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace tolvera::win32
