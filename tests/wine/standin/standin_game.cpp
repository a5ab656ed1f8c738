#include "standin/standin_game.h"

#include <cwchar>

#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kGameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr UINT_PTR kRepaintTimer = 1;

int SignedParam(WPARAM value) {
    return static_cast<int>(static_cast<INT_PTR>(value));
}
int SignedParam(LPARAM value) {
    return static_cast<int>(value);
}

bool ParsePoint(const std::wstring& text, POINT& point) {
    long x = 0;
    long y = 0;
    wchar_t rest = 0;
    if (std::swscanf(text.c_str(), L"%ld,%ld%lc", &x, &y, &rest) != 2) {
        return false;
    }
    point = {x, y};
    return true;
}

}  // namespace

bool ParseStandinOptions(int argc, wchar_t** argv, StandinOptions& options, std::wstring& error) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const std::size_t equals = arg.find(L'=');
        const std::wstring name = arg.substr(0, equals);
        const std::wstring value = equals == std::wstring::npos ? L"" : arg.substr(equals + 1);
        if (name == L"--signal" && ParsePoint(value, options.signal)) {
            continue;
        }
        if (name == L"--game-at" && ParsePoint(value, options.game)) {
            continue;
        }
        if (arg == L"--no-signal") {
            options.with_signal = false;
        } else if (arg == L"--signal-visible") {
            options.signal_visible = true;
        } else if (arg == L"--script") {
            options.scripted = true;
        } else if (name == L"--manager" && !value.empty()) {
            options.manager = ToWindowsPath(value);
        } else if (name == L"--timeline" && !value.empty()) {
            options.timeline = ToWindowsPath(value);
        } else if (name == L"--shot-ready" && !value.empty()) {
            options.shot_ready = ToWindowsPath(value);
        } else if (name == L"--shot-done" && !value.empty()) {
            options.shot_done = ToWindowsPath(value);
        } else {
            error = L"unknown or malformed option: " + arg;
            return false;
        }
    }
    if (options.scripted && options.manager.empty()) {
        error = L"--script needs --manager=PATH";
        return false;
    }
    return true;
}

StandinGame::StandinGame(const StandinOptions& options) : options_(options) {}

StandinGame::~StandinGame() {
    if (signal_ != nullptr) {
        DestroyWindow(signal_);
    }
    if (game_ != nullptr) {
        DestroyWindow(game_);
    }
}

bool StandinGame::Create(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &StandinGame::WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kGameClass;
    if (RegisterClassExW(&window_class) == 0) {
        return false;
    }
    block_ = SharedBlock<GameReading>::Create(StandinBlockName(GetCurrentProcessId()).c_str());
    if (!block_) {
        return false;
    }

    // The signal window comes first, as with the game, so the manager never sees the game
    // window alone unless it is told to.
    if (options_.with_signal) {
        signal_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kGameClass, kSignalTitle,
                                  WS_POPUP, options_.signal.x, options_.signal.y, 1, 1, nullptr,
                                  nullptr, instance, this);
        if (signal_ == nullptr) {
            return false;
        }
        if (options_.signal_visible) {
            ShowWindow(signal_, SW_SHOWNOACTIVATE);
        }
    }

    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, kGameStyle, FALSE, 0);
    game_ = CreateWindowExW(0, kGameClass, kGameTitle, kGameStyle, options_.game.x, options_.game.y,
                            Width(outer), Height(outer), nullptr, nullptr, instance, this);
    if (game_ == nullptr) {
        return false;
    }
    ShowWindow(game_, SW_SHOWNORMAL);
    SetForegroundWindow(game_);
    SetTimer(game_, kRepaintTimer, 250, nullptr);
    return true;
}

LRESULT CALLBACK StandinGame::WindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StandinGame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && window == self->game_) {
        return self->HandleGameMessage(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StandinGame::HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kStandinSetSignal:
            MoveSignal(SignedParam(wParam), SignedParam(lParam));
            return 1;
        case kStandinTakeForeground:
            return SetForegroundWindow(game_) ? 1 : 0;
        case kStandinRead:
            *block_.get() = ReadGame(game_, signal_);
            block_->sequence = ++sequence_;
            return static_cast<LRESULT>(sequence_);
        case kStandinMoveGame:
            SetWindowPos(game_, nullptr, SignedParam(wParam), SignedParam(lParam), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 1;
        case kStandinClose:
            DestroyWindow(game_);
            return 1;
        case WM_TIMER:
            if (wParam == kRepaintTimer) {
                InvalidateRect(game_, nullptr, TRUE);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DESTROY:
            game_ = nullptr;
            if (signal_ != nullptr) {
                DestroyWindow(signal_);
                signal_ = nullptr;
            }
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(game_, message, wParam, lParam);
}

void StandinGame::MoveSignal(int left, int top) {
    if (signal_ != nullptr) {
        SetWindowPos(signal_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// What the game sees, on its own client area: the screenshot of the main job shows it.
void StandinGame::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(game_, &paint);
    RECT client;
    GetClientRect(game_, &client);
    HBRUSH background = CreateSolidBrush(RGB(24, 64, 112));
    FillRect(dc, &client, background);
    DeleteObject(background);
    RECT frame = client;
    InflateRect(&frame, -8, -8);
    HBRUSH border = CreateSolidBrush(RGB(240, 200, 64));
    FrameRect(dc, &frame, border);
    DeleteObject(border);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const GameReading reading = ReadGame(game_, signal_);
    std::wstring text = L"Tolvera stand-in game\n\n" + Describe(reading.display) + L"\nwindow " +
                        Describe(reading.window) + L"\nclient " + Describe(reading.client);
    if (reading.has_signal) {
        text += L"\nsignal at (" + std::to_wstring(reading.signal.left) + L"," +
                std::to_wstring(reading.signal.top) + L")";
    } else {
        text += L"\nno signal window";
    }
    RECT text_area = client;
    InflateRect(&text_area, -32, -32);
    DrawTextW(dc, text.c_str(), -1, &text_area, DT_LEFT | DT_TOP);
    EndPaint(game_, &paint);
}

}  // namespace tolvera::wine
