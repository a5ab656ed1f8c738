/*
 * Owns the game window, the signal window and the other window that takes the foreground, and
 * handles the game window's messages. Create builds the windows and starts a timer, after which
 * work arrives through HandleGameMessage. Keys, clicks and kStandinCommand messages end in Carry,
 * which moves the signal window, switches the foreground or closes the game. The timer calls
 * Observe, which compares fresh readings of the game and the manager with the last ones and writes
 * the differences to the timeline. Destroying the game window takes the others down and posts the
 * quit message.
 */
#include "standin/standin_game.h"

#include <string>

#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/window_class.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kGameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The panel follows what the game sees at the manager's own pace.
constexpr UINT_PTR kObserveTimer = 1;
constexpr UINT kObservePeriodMs = 10;
constexpr LONG kMaxTrack = 16384;

}  // namespace

StandinGame::StandinGame(const StandinOptions& options)
    : options_(options), away_([this] { ComeBack(); }), signal_at_(options.signal) {
    timeline_.WriteTo(options_.timeline, options_.scripted);
}

// After a normal close OnDestroy has already cleared both handles, so neither window is left to
// destroy here. Windows lets only the thread that created a window destroy it.
StandinGame::~StandinGame() {
    away_.Destroy();
    if (signal_ != nullptr) {
        DestroyWindow(signal_);
    }
    if (game_ != nullptr) {
        DestroyWindow(game_);
    }
}

bool StandinGame::Create(HINSTANCE instance) {
    instance_ = instance;
    // Both windows use this class, but the handler is reached only by messages for the handle in
    // game_. The signal window, and the game window until CreateWindowExW has returned, get the
    // default handling.
    if (!RegisterWindowClass(instance, kGameClass,
                             &ObjectWindowProc<StandinGame, &StandinGame::GameWindow,
                                               &StandinGame::HandleGameMessage>)) {
        return false;
    }
    if (!away_.Register(instance)) {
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
    // The client area is to be kClientWidth by kClientHeight, so the frame is added around it;
    // left and top turn negative, which is why only the width and height are used.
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

GameReading StandinGame::Read() const {
    GameReading reading = ReadGame(game_, signal_);
    reading.sent_messages = sent_messages_;
    return reading;
}

LRESULT StandinGame::HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Must be a named object: it marks a protocol message as in progress until this function
    // returns, so messages caused by handling it are not counted. A temporary would end the mark
    // before the switch.
    const OwnMessage handling = CountMessage(message);
    switch (message) {
        case kStandinSetSignal:
            return OnSetSignal(wParam, lParam);
        case kStandinTakeForeground:
            return OnTakeForeground();
        case kStandinRead:
            return OnRead();
        case kStandinMoveGame:
            return OnMoveGame(wParam, lParam);
        case kStandinClose:
            return OnClose();
        case kStandinCommand:
            return OnCommand(wParam, lParam);
        case kStandinReadPanel:
            return OnReadPanel();
        case kStandinHang:
            return OnHang(wParam, lParam);
        case kStandinActivate:
            return OnActivate();
        case WM_TIMER:
            if (OnTimer(wParam)) {
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (OnKeyDown(wParam, lParam)) {
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            return OnLeftButtonDown(lParam);
        case WM_SIZE:
        case WM_MOVE:
            OnSizeOrMove();
            break;
        case WM_GETMINMAXINFO:
            return OnGetMinMaxInfo(lParam);
        case WM_ERASEBKGND:
            return OnEraseBackground();
        case WM_PAINT:
            return OnPaint();
        case WM_DESTROY:
            return OnDestroy();
        default:
            break;
    }
    return DefWindowProcW(game_, message, wParam, lParam);
}

bool StandinGame::OnTimer(WPARAM timer) {
    if (timer != kObserveTimer) {
        return false;
    }
    Observe();
    return true;
}

LRESULT StandinGame::OnGetMinMaxInfo(LPARAM lParam) {
    // As a game's runtime does: the window may grow beyond the screen, frame and all.
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = POINT{kMaxTrack, kMaxTrack};
    return 0;
}

LRESULT StandinGame::OnDestroy() {
    // Cleared first: later messages for the dying window, such as WM_NCDESTROY, then no longer
    // match GameWindow() and get the default handling.
    game_ = nullptr;
    away_.Destroy();
    if (signal_ != nullptr) {
        DestroyWindow(signal_);
        signal_ = nullptr;
    }
    PostQuitMessage(0);
    return 0;
}

// The signal's left edge carries the mode request and its top the re-placement permission. Each of
// the first four commands changes one and keeps the other: from (0, 0), fullscreen gives (1, 0),
// and forbidding then gives (1, kForbiddenTop). They report whether there is a signal window to
// move. A value outside the enum returns false.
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
        case kCommandRestoreAndComeBack:
            timeline_.Request(L"the game window is restored, as its taskbar button does");
            ShowWindow(game_, SW_RESTORE);
            return ComeBack();
        case kCommandClose:
            timeline_.Request(L"the game closes its windows");
            // WM_DESTROY is handled inside this call, so game_ is null when it returns. Only the
            // window's own thread can do this, so other threads have to send the command as a
            // message.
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
    // Written before the move, so that the clock of the request starts no later than the manager
    // can see the new position.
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

bool StandinGame::SwitchAway(int away_ms) {
    timeline_.Request(away_ms < 0 ? std::wstring(L"another window takes the foreground")
                                  : L"another window takes the foreground for " +
                                        std::to_wstring(away_ms) + L" ms");
    const bool taken = away_.Show(game_, away_ms);
    InvalidateRect(game_, nullptr, FALSE);
    return taken;
}

// Also called back by the other window, through the function given to it in the constructor. That
// window is hidden even when Windows refuses the foreground change; the result tells only whether
// the change was granted.
bool StandinGame::ComeBack() {
    timeline_.Request(L"the game takes the foreground back");
    // The game first, so that hiding the other window hands the foreground to nobody else.
    const bool taken = SetForegroundWindow(game_) != FALSE;
    away_.Hide();
    InvalidateRect(game_, nullptr, FALSE);
    return taken;
}

}  // namespace tolvera::wine
