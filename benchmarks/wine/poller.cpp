// The programs the manager is measured beside, all in one: a hidden window and a 10 ms timer.
//   --state=S           first brings the game into steady state S (as
//                       records/steady_states.h names it), then makes in every tick the platform
//                       calls that the manager must make in that state, and nothing else: the
//                       reference poller (benchmarks/reference), on the manager's own Win32
//                       adapters;
//   --state=S --idle    the same start, then a timer that does nothing: the idle program;
//   --switcher          carries out the manager's display changes at once when told to, so
//                       that a mode switch can be timed without a tick before it.
// Any other argument is ignored, so that the driver can tag the process.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "core/identities.h"
#include "reference/reference_poller.h"
#include "win32/handles.h"
#include "win32/hwnd.h"
#include "win32/window_manager.h"
#include "win32/wine/wine_services.h"
#include "wine/poller_protocol.h"

namespace {

using tolvera::bench::ReferenceCommand;
using tolvera::bench::ReferencePoller;
using tolvera::bench::ReferenceState;

constexpr UINT_PTR kTimerId = 1;

struct Program {
    ReferencePoller* poller;
    bool ticks;  // false for the idle program and the switcher
};

std::optional<ReferenceCommand> CommandOf(UINT message) {
    switch (message) {
        case tolvera::bench::kGoFullscreen:
            return ReferenceCommand::GoFullscreen;
        case tolvera::bench::kGoWindowed:
            return ReferenceCommand::GoWindowed;
        case tolvera::bench::kHide:
            return ReferenceCommand::Hide;
        case tolvera::bench::kShow:
            return ReferenceCommand::Show;
        default:
            return std::nullopt;
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* program = tolvera::win32::WindowObject<Program>(window, message, lParam);
    if (program != nullptr) {
        if (message == WM_TIMER && wParam == kTimerId) {
            if (program->ticks) {
                program->poller->Tick();
            } else {
                program->poller->FollowUp();
            }
            return 0;
        }
        if (const auto command = CommandOf(message)) {
            program->poller->Command(*command);
            return 0;
        }
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ParseState(const wchar_t* text, ReferenceState& state) {
    for (const tolvera::bench::SteadyState& info : tolvera::bench::kSteadyStates) {
        const std::wstring key(info.key, info.key + std::strlen(info.key));
        if (key == text) {
            state = info.state;
            return true;
        }
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    ReferenceState state = ReferenceState::Windowed;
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
    // The manager's own adapters, so that under Wine the reference makes the same calls, and
    // the same display change in the same way.
    tolvera::win32::Win32WindowManager windows;
    tolvera::win32::SystemDisplay display(windows);
    ReferencePoller poller(windows, display.driver(), state);
    Program program{&poller, !idle && !switcher};
    if (!switcher) {
        poller.Setup();
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = tolvera::bench::kPollerClass;
    RegisterClassExW(&window_class);
    // Created after the set-up: its appearance tells the driver that the state stands.
    const tolvera::win32::UniqueWindow window(
        CreateWindowExW(0, tolvera::bench::kPollerClass, tolvera::bench::kPollerClass,
                        WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, instance, &program));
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
