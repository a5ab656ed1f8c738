#include "standin/standin_game.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "common/process.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/gdi.h"
#include "standin/window_class.h"
#include "standin/workbench_view.h"

namespace tolvera::wine {
namespace {

constexpr DWORD kGameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The panel follows what the game sees at the manager's own pace.
constexpr UINT_PTR kObserveTimer = 1;
constexpr UINT kObservePeriodMs = 10;
constexpr LONG kMaxTrack = 16384;

int SignedParam(WPARAM value) {
    return static_cast<int>(static_cast<INT_PTR>(value));
}
int SignedParam(LPARAM value) {
    return static_cast<int>(value);
}

// The tests' own messages, however deeply they nest.
class OwnMessage {
public:
    OwnMessage(int& depth, bool own) : depth_(own ? &depth : nullptr) {
        if (depth_ != nullptr) {
            ++*depth_;
        }
    }
    OwnMessage(const OwnMessage&) = delete;
    OwnMessage& operator=(const OwnMessage&) = delete;
    ~OwnMessage() {
        if (depth_ != nullptr) {
            --*depth_;
        }
    }

private:
    int* depth_;
};

}  // namespace

StandinGame::StandinGame(const StandinOptions& options)
    : options_(options), away_([this] { ComeBack(); }), signal_at_(options.signal) {
    timeline_.WriteTo(options_.timeline, options_.scripted);
}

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
    // The tests' messages are in the application's range, and what the stand-in does on one
    // (moving its window, taking the foreground) is its own doing.
    const bool own = message >= WM_APP && message <= 0xBFFF;
    if (InSendMessage() && !own && own_messages_ == 0) {
        ++sent_messages_;
    }
    const OwnMessage handling(own_messages_, own);
    switch (message) {
        case kStandinSetSignal:
            MoveSignal(SignedParam(wParam), SignedParam(lParam));
            return 1;
        case kStandinTakeForeground:
            timeline_.Request(L"the game takes the foreground");
            return SetForegroundWindow(game_) ? 1 : 0;
        case kStandinRead:
            *block_.get() = Read();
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
        case kStandinHang:
            if (lParam == 1) {
                MoveSignal(0, signal_at_.y);
            }
            timeline_.Request(L"the game stops answering for " + std::to_wstring(wParam) + L" ms");
            Sleep(static_cast<DWORD>(wParam));
            timeline_.Note(L"the game answers again");
            return 0;
        case kStandinActivate:
            timeline_.Request(L"the game window is made active, the foreground left alone");
            SetActiveWindow(game_);
            return GetActiveWindow() == game_ && GetForegroundWindow() != game_ ? 1 : 0;
        case WM_TIMER:
            if (wParam == kObserveTimer) {
                Observe();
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
            if (const auto button = ButtonAt(point); button.has_value()) {
                Carry(CommandFor(*button, signal_at_), 0);
            }
            return 0;
        }
        case WM_SIZE:
        case WM_MOVE:
            InvalidateRect(game_, nullptr, FALSE);
            break;
        case WM_GETMINMAXINFO:
            // As a game's runtime does: the window may grow beyond the screen, frame and all.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = POINT{kMaxTrack, kMaxTrack};
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DESTROY:
            game_ = nullptr;
            away_.Destroy();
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
    panel.game = Read();
    panel.manager = ReadManager();
    panel.game_window = reinterpret_cast<std::uintptr_t>(game_);
    panel.signal_window = reinterpret_cast<std::uintptr_t>(signal_);
    panel.away = away_.Up() ? 1 : 0;
    panel.paints = paints_;
    const std::vector<TimelineEntry> last = timeline_.Last(std::size(panel.last), &panel.entries);
    std::fill(std::begin(panel.last), std::end(panel.last), TimelineEntry{});
    std::copy(last.begin(), last.end(), std::begin(panel.last));
    panel.sequence = ++panel_sequence_;
}

bool StandinGame::SwitchAway(int away_ms) {
    timeline_.Request(away_ms < 0 ? std::wstring(L"another window takes the foreground")
                                  : L"another window takes the foreground for " +
                                        std::to_wstring(away_ms) + L" ms");
    const bool taken = away_.Show(game_, away_ms);
    InvalidateRect(game_, nullptr, FALSE);
    return taken;
}

bool StandinGame::ComeBack() {
    timeline_.Request(L"the game takes the foreground back");
    // The game first, so that hiding the other window hands the foreground to nobody else.
    const bool taken = SetForegroundWindow(game_) != FALSE;
    away_.Hide();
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
    state.away = away_.Up();
    state.entries = timeline_.Last(32);

    // Drawn off-screen and copied in one go, so the panel never flickers.
    const UniqueMemoryDc memory(CreateCompatibleDC(paint.get()));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(paint.get(), Width(client), Height(client)));
    if (!memory || !bitmap) {
        return;
    }
    const Selection selection(memory.get(), bitmap.get());
    PaintWorkbench(memory.get(), client, state);
    BitBlt(paint.get(), 0, 0, Width(client), Height(client), memory.get(), 0, 0, SRCCOPY);
    ++paints_;
}

}  // namespace tolvera::wine
