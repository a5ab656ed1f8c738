#include "standin/standin_game.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/gdi.h"
#include "standin/workbench_view.h"
#include "win32/hwnd.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kGameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr const wchar_t* kAwayClass = L"TolveraStandinAway";
constexpr const wchar_t* kAwayTitle = L"Another window";
// The panel follows what the game sees at the manager's own pace.
constexpr UINT_PTR kObserveTimer = 1;
constexpr UINT kObservePeriodMs = 10;
constexpr UINT_PTR kAwayTimer = 2;
constexpr UINT kAwayPeriodMs = 20;
// A manager tick that began before the switch may still bring the game to the front.
constexpr ULONGLONG kAwayInsistMs = 500;
constexpr int kAwayWidth = 460;
constexpr int kAwayHeight = 150;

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
        const auto [name, value] = SplitOption(arg);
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
        } else if (arg == L"--switch-away") {
            options.switch_away = true;
        } else if (name == L"--shots" && !value.empty()) {
            options.shots = ToWindowsPath(value);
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

StandinGame::StandinGame(const StandinOptions& options)
    : options_(options), signal_at_(options.signal) {
    timeline_.WriteTo(options_.timeline, options_.scripted);
}

StandinGame::~StandinGame() {
    away_.reset();
    if (signal_ != nullptr) {
        DestroyWindow(signal_);
    }
    if (game_ != nullptr) {
        DestroyWindow(game_);
    }
}

bool StandinGame::Create(HINSTANCE instance) {
    instance_ = instance;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &StandinGame::WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kGameClass;
    if (RegisterClassExW(&window_class) == 0) {
        return false;
    }
    window_class.lpszClassName = kAwayClass;
    if (RegisterClassExW(&window_class) == 0) {
        return false;
    }
    block_ = SharedBlock<GameReading>::Create(StandinBlockName(GetCurrentProcessId()).c_str());
    panel_ =
        SharedBlock<PanelReading>::Create(StandinPanelBlockName(GetCurrentProcessId()).c_str());
    if (!block_ || !panel_) {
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
    SetTimer(game_, kObserveTimer, kObservePeriodMs, nullptr);
    return true;
}

LRESULT CALLBACK StandinGame::WindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
    auto* self = win32::WindowObject<StandinGame>(window, message, lParam);
    try {
        if (self != nullptr && window == self->game_) {
            return self->HandleGameMessage(message, wParam, lParam);
        }
        if (self != nullptr && window == self->away_.get()) {
            return self->HandleAwayMessage(message, wParam, lParam);
        }
    } catch (...) {
        // Only allocation can throw here; the message is then left to the default handling.
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StandinGame::HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kStandinSetSignal:
            MoveSignal(SignedParam(wParam), SignedParam(lParam));
            return 1;
        case kStandinTakeForeground:
            timeline_.Request(L"the game takes the foreground");
            return SetForegroundWindow(game_) ? 1 : 0;
        case kStandinRead:
            *block_.get() = ReadGame(game_, signal_);
            block_->sequence = ++sequence_;
            return static_cast<LRESULT>(sequence_);
        case kStandinMoveGame:
            timeline_.Request(L"the game moves its window to (" +
                              std::to_wstring(SignedParam(wParam)) + L"," +
                              std::to_wstring(SignedParam(lParam)) + L")");
            SetWindowPos(game_, nullptr, SignedParam(wParam), SignedParam(lParam), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 1;
        case kStandinClose:
            return Carry(kCommandClose, 0) ? 1 : 0;
        case kStandinCommand:
            return Carry(static_cast<WorkbenchCommand>(wParam), lParam) ? 1 : 0;
        case kStandinReadPanel:
            FillPanel();
            return static_cast<LRESULT>(panel_sequence_);
        case WM_TIMER:
            if (wParam == kObserveTimer) {
                Observe();
                return 0;
            }
            if (wParam == kAwayTimer) {
                WatchAway();
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Held keys repeat; a toggle must not flicker.
            if ((lParam & (1 << 30)) == 0) {
                if (const auto button = ButtonForKey(wParam); button.has_value()) {
                    Carry(CommandFor(*button, signal_at_), 0);
                    return 0;
                }
            }
            break;
        case WM_LBUTTONDOWN: {
            const POINT point{static_cast<short>(LOWORD(lParam)),
                              static_cast<short>(HIWORD(lParam))};
            if (const auto button = WorkbenchLayout(VisibleClientArea(game_)).HitTest(point);
                button.has_value()) {
                Carry(CommandFor(*button, signal_at_), 0);
            }
            return 0;
        }
        case WM_SIZE:
        case WM_MOVE:
            InvalidateRect(game_, nullptr, FALSE);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DESTROY:
            game_ = nullptr;
            away_.reset();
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

LRESULT StandinGame::HandleAwayMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_KEYDOWN:
            ComeBack();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintAway();
            return 0;
        case WM_CLOSE:
            ComeBack();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(away_.get(), message, wParam, lParam);
}

bool StandinGame::Carry(WorkbenchCommand command, LPARAM away_ms) {
    const bool has_signal = signal_ != nullptr;
    switch (command) {
        case kCommandFullscreen:
            MoveSignal(1, signal_at_.y);
            return has_signal;
        case kCommandWindowed:
            MoveSignal(0, signal_at_.y);
            return has_signal;
        case kCommandAllowReplacement:
            MoveSignal(signal_at_.x, 0);
            return has_signal;
        case kCommandForbidReplacement:
            MoveSignal(signal_at_.x, kForbiddenTop);
            return has_signal;
        case kCommandSwitchAway:
            return SwitchAway(away_ms == 0 ? kDefaultAwayMs : static_cast<int>(away_ms));
        case kCommandComeBack:
            return ComeBack();
        case kCommandClose:
            timeline_.Request(L"the game closes its windows");
            DestroyWindow(game_);
            return true;
    }
    return false;
}

void StandinGame::MoveSignal(int left, int top) {
    if (signal_ == nullptr) {
        return;
    }
    signal_at_ = POINT{left, top};
    timeline_.Request(L"signal " + DescribeSignal(signal_at_));
    SetWindowPos(signal_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(game_, nullptr, FALSE);
}

// Writes down what changed since the last look; the first look is written whole.
void StandinGame::Observe() {
    const GameReading game = ReadGame(game_, signal_);
    const ManagerReading manager = ReadManager();
    bool changed = false;
    if (!seen_game_.has_value()) {
        timeline_.Change(L"game sees " + Describe(game));
        changed = true;
    } else {
        for (const std::wstring& change : Changes(*seen_game_, game)) {
            timeline_.Change(change);
            changed = true;
        }
    }
    if (!seen_manager_.has_value()) {
        timeline_.Change(L"manager " + Describe(manager));
        changed = true;
    } else {
        for (const std::wstring& change : Changes(*seen_manager_, manager)) {
            timeline_.Change(change);
            changed = true;
        }
    }
    seen_game_ = game;
    seen_manager_ = manager;
    if (changed) {
        InvalidateRect(game_, nullptr, FALSE);
    }
}

void StandinGame::FillPanel() {
    PanelReading& panel = *panel_.get();
    panel.game = ReadGame(game_, signal_);
    panel.manager = ReadManager();
    panel.game_window = reinterpret_cast<std::uintptr_t>(game_);
    panel.signal_window = reinterpret_cast<std::uintptr_t>(signal_);
    panel.away = away_up_ ? 1 : 0;
    panel.paints = paints_;
    const std::vector<TimelineEntry> last = timeline_.Last(std::size(panel.last), &panel.entries);
    std::fill(std::begin(panel.last), std::end(panel.last), TimelineEntry{});
    std::copy(last.begin(), last.end(), std::begin(panel.last));
    panel.sequence = ++panel_sequence_;
}

bool StandinGame::SwitchAway(int away_ms) {
    if (!away_) {
        away_.reset(CreateWindowExW(WS_EX_TOPMOST, kAwayClass, kAwayTitle, WS_POPUP | WS_CAPTION, 0,
                                    0, kAwayWidth, kAwayHeight, nullptr, nullptr, instance_, this));
        if (!away_) {
            return false;
        }
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(game_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    SetWindowPos(away_.get(), HWND_TOPMOST, (screen.left + screen.right - kAwayWidth) / 2,
                 (screen.top + screen.bottom - kAwayHeight) / 2, 0, 0, SWP_NOSIZE);
    timeline_.Request(away_ms < 0 ? std::wstring(L"another window takes the foreground")
                                  : L"another window takes the foreground for " +
                                        std::to_wstring(away_ms) + L" ms");
    away_up_ = true;
    away_since_ = GetTickCount64();
    away_until_.reset();
    if (away_ms >= 0) {
        away_until_ = away_since_ + static_cast<ULONGLONG>(away_ms);
    }
    ShowWindow(away_.get(), SW_SHOWNORMAL);
    const bool taken = SetForegroundWindow(away_.get()) != FALSE;
    SetTimer(game_, kAwayTimer, kAwayPeriodMs, nullptr);
    InvalidateRect(game_, nullptr, FALSE);
    return taken;
}

void StandinGame::WatchAway() {
    if (!away_up_) {
        KillTimer(game_, kAwayTimer);
        return;
    }
    const ULONGLONG now = GetTickCount64();
    if (away_until_.has_value() && now >= *away_until_) {
        ComeBack();
        return;
    }
    if (now - away_since_ < kAwayInsistMs && GetForegroundWindow() != away_.get() &&
        !IsIconic(game_)) {
        SetForegroundWindow(away_.get());
    }
    InvalidateRect(away_.get(), nullptr, FALSE);
}

bool StandinGame::ComeBack() {
    away_up_ = false;
    away_until_.reset();
    KillTimer(game_, kAwayTimer);
    timeline_.Request(L"the game takes the foreground back");
    // The game first, so that hiding the other window hands the foreground to nobody else.
    const bool taken = SetForegroundWindow(game_) != FALSE;
    if (away_) {
        ShowWindow(away_.get(), SW_HIDE);
    }
    InvalidateRect(game_, nullptr, FALSE);
    return taken;
}

void StandinGame::Paint() {
    const PaintDc paint(game_);
    RECT client{};
    GetClientRect(game_, &client);
    if (IsRectEmpty(&client)) {
        return;
    }
    WorkbenchState state;
    state.game = ReadGame(game_, signal_);
    state.manager = ReadManager();
    state.game_window = game_;
    state.game_process = GetCurrentProcessId();
    state.signal_window = signal_;
    state.signal = signal_at_;
    state.away = away_up_;
    state.entries = timeline_.Last(32);

    // Drawn off-screen and copied in one go, so the panel never flickers.
    const UniqueMemoryDc memory(CreateCompatibleDC(paint.get()));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(paint.get(), Width(client), Height(client)));
    if (!memory || !bitmap) {
        return;
    }
    const Selection selection(memory.get(), bitmap.get());
    PaintWorkbench(memory.get(), client, VisibleClientArea(game_), state);
    BitBlt(paint.get(), 0, 0, Width(client), Height(client), memory.get(), 0, 0, SRCCOPY);
    ++paints_;
}

void StandinGame::PaintAway() {
    const PaintDc paint(away_.get());
    RECT client{};
    GetClientRect(away_.get(), &client);
    const UniqueBrush background(CreateSolidBrush(RGB(236, 236, 228)));
    FillRect(paint.get(), &client, background.get());
    std::wstring text = L"Another window has the foreground.\n\n";
    if (away_until_.has_value()) {
        const ULONGLONG now = GetTickCount64();
        const ULONGLONG left = *away_until_ > now ? *away_until_ - now : 0;
        wchar_t seconds[32];
        std::swprintf(seconds, std::size(seconds), L"%.1f s", static_cast<double>(left) / 1000.0);
        text +=
            L"The game takes it back in " + std::wstring(seconds) + L",\nor when you click here.";
    } else {
        text += L"Click here to give it back to the game.";
    }
    SetBkMode(paint.get(), TRANSPARENT);
    SetTextColor(paint.get(), RGB(24, 32, 48));
    const Selection font(paint.get(), GetStockObject(DEFAULT_GUI_FONT));
    InflateRect(&client, -16, -14);
    DrawTextW(paint.get(), text.c_str(), -1, &client, DT_LEFT | DT_TOP | DT_NOPREFIX);
}

}  // namespace tolvera::wine
