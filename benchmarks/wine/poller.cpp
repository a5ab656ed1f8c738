// The programs the manager is measured beside, all in one: a hidden window and a 10 ms timer.
//   --state=S           first brings the game into state S (windowed, top0, top1, hidden),
//                       then makes in every tick the platform calls that the manager must make
//                       in that state, and nothing else: the reference poller;
//   --state=S --idle    the same start, then a timer that does nothing: the idle program;
//   --switcher          carries out the manager's display changes at once when told to, so
//                       that a mode switch can be timed without a tick before it.
// Any other argument is ignored, so that the driver can tag the process.
#include <ddraw.h>
#include <windows.h>

#include <cwchar>
#include <memory>

#include "core/identities.h"
#include "win32/display.h"
#include "win32/handles.h"
#include "win32/hwnd.h"
#include "wine/poller_protocol.h"

namespace {

using tolvera::kClientHeight;
using tolvera::kClientWidth;
using tolvera::kGameClass;
using tolvera::kGameTitle;
using tolvera::kSignalTitle;

using tolvera::bench::kGoFullscreen;
using tolvera::bench::kGoWindowed;
using tolvera::bench::kHide;
using tolvera::bench::kPollerClass;
using tolvera::bench::kShow;

constexpr UINT_PTR kTimerId = 1;

using DirectDraw = std::unique_ptr<tolvera::DisplayObject>;
using tolvera::win32::FromHwnd;
using tolvera::win32::UniqueWindow;

enum class State { Windowed, TopZero, TopOne, Hidden };

HWND Game() {
    return FindWindowW(kGameClass, kGameTitle);
}

// The manager's own DirectDraw adapter, so that under Wine the reference makes the same
// display change in the same way.
DirectDraw Create() {
    static tolvera::win32::Win32DisplayDriver driver(tolvera::win32::RunningUnderWine());
    DirectDraw object;
    driver.Create(object);
    return object;
}

DirectDraw Exclusive(HWND game) {
    DirectDraw object = Create();
    if (object &&
        object->SetCooperativeLevel(FromHwnd(game), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) == DD_OK) {
        object->SetDisplayMode(tolvera::kFullscreenWidth, tolvera::kFullscreenHeight,
                               tolvera::kFullscreenBpp, tolvera::kFullscreenRefresh, 0);
    }
    return object;
}

DirectDraw Normal(HWND game) {
    DirectDraw object = Create();
    if (object) {
        object->SetCooperativeLevel(FromHwnd(game), DDSCL_NORMAL);
    }
    return object;
}

void Place(HWND game, bool fullscreen) {
    const int frame_cx = GetSystemMetrics(SM_CXDLGFRAME);
    const int frame_cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int width = kClientWidth + 2 * frame_cx;
    const int height = kClientHeight + 2 * frame_cy + caption;
    if (fullscreen) {
        SetWindowPos(game, HWND_TOPMOST, -frame_cx, -(frame_cy + caption), width, height, 0);
    } else {
        SetWindowPos(game, HWND_NOTOPMOST, tolvera::kWindowedX, tolvera::kWindowedY, width, height,
                     0);
    }
    ShowWindow(game, SW_RESTORE);
    SetForegroundWindow(game);
}

class Poller {
public:
    Poller(State state, bool idle, bool switcher)
        : state_(state), idle_(idle), switcher_(switcher) {}

    // The state as the manager would have brought it about; the driver has put another
    // window in front beforehand for the hidden state.
    void Setup() {
        const HWND game = Game();
        switch (state_) {
            case State::Windowed:
                break;
            case State::TopZero:
            case State::TopOne:
                object_ = Exclusive(game);
                Place(game, true);
                break;
            case State::Hidden:
                object_ = Normal(game);
                ShowWindow(game, SW_MINIMIZE);
                break;
        }
    }

    void Tick() {
        if (idle_ || switcher_) {
            return;
        }
        FindWindowW(kGameClass, kGameTitle);
        const HWND signal = FindWindowW(kGameClass, kSignalTitle);
        if (signal != nullptr) {
            WINDOWINFO info{};
            info.cbSize = sizeof(info);
            GetWindowInfo(signal, &info);
        }
        GetForegroundWindow();
        const HWND taskbar = FindWindowW(tolvera::kTaskbarClass, nullptr);
        FindWindowExW(taskbar, nullptr, tolvera::kStartButtonClass, nullptr);
        if (state_ == State::Windowed) {
            return;
        }
        if (object_) {
            object_->TestCooperativeLevel();
        }
        if (state_ == State::Hidden) {
            return;
        }
        GetSystemMetrics(SM_CXSCREEN);
        if (state_ == State::TopZero) {
            Place(Game(), true);
        }
    }

    void Command(UINT command) {
        const HWND game = Game();
        object_.reset();
        switch (command) {
            case kGoFullscreen:
            case kShow:
                object_ = Exclusive(game);
                Place(game, true);
                if (command == kShow) {
                    SetActiveWindow(game);
                }
                break;
            case kGoWindowed:
                object_ = Normal(game);
                Place(game, false);
                break;
            case kHide:
                object_ = Normal(game);
                ShowWindow(game, SW_MINIMIZE);
                break;
            default:
                break;
        }
    }

private:
    State state_;
    bool idle_;
    bool switcher_;
    DirectDraw object_;
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* poller = tolvera::win32::WindowObject<Poller>(window, message, lParam);
    if (poller != nullptr) {
        if (message == WM_TIMER && wParam == kTimerId) {
            poller->Tick();
            return 0;
        }
        if (message >= kGoFullscreen && message <= kShow) {
            poller->Command(message);
            return 0;
        }
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ParseState(const wchar_t* text, State& state) {
    struct Name {
        const wchar_t* name;
        State state;
    };
    const Name names[] = {{L"windowed", State::Windowed},
                          {L"top0", State::TopZero},
                          {L"top1", State::TopOne},
                          {L"hidden", State::Hidden}};
    for (const Name& name : names) {
        if (std::wcscmp(text, name.name) == 0) {
            state = name.state;
            return true;
        }
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    State state = State::Windowed;
    bool idle = false;
    bool switcher = false;
    for (int i = 1; i < __argc; ++i) {
        const wchar_t* arg = __wargv[i];
        if (std::wcsncmp(arg, L"--state=", 8) == 0 && !ParseState(arg + 8, state)) {
            return 2;
        }
        idle = idle || std::wcscmp(arg, L"--idle") == 0;
        switcher = switcher || std::wcscmp(arg, L"--switcher") == 0;
    }
    Poller poller(state, idle, switcher);
    if (!switcher) {
        poller.Setup();
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kPollerClass;
    RegisterClassExW(&window_class);
    // Created after the set-up: its appearance tells the driver that the state stands.
    const UniqueWindow window(CreateWindowExW(0, kPollerClass, kPollerClass, WS_OVERLAPPED, 0, 0,
                                              10, 10, nullptr, nullptr, instance, &poller));
    if (!window) {
        return 3;
    }
    SetTimer(window.get(), kTimerId, static_cast<UINT>(tolvera::kTickPeriod.count()), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
