// The stand-in as the tests' double: its answers to the messages of common/standin_protocol.h,
// and the count of the other messages sent to the game window that the game's thread answers.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "common/readings.h"
#include "standin/standin_game.h"

namespace tolvera::wine {
namespace {

int SignedParam(WPARAM value) {
    return static_cast<int>(static_cast<INT_PTR>(value));
}
int SignedParam(LPARAM value) {
    return static_cast<int>(value);
}

}  // namespace

StandinGame::OwnMessage StandinGame::CountMessage(UINT message) {
    // The tests' messages are in the application's range, and what the stand-in does on one
    // (moving its window, taking the foreground) is its own doing, however deeply they nest.
    const bool own = message >= WM_APP && message <= 0xBFFF;
    if (InSendMessage() && !own && own_messages_ == 0) {
        ++sent_messages_;
    }
    return OwnMessage(own_messages_, own);
}

LRESULT StandinGame::OnSetSignal(WPARAM wParam, LPARAM lParam) {
    MoveSignal(SignedParam(wParam), SignedParam(lParam));
    return 1;
}

LRESULT StandinGame::OnTakeForeground() {
    timeline_.Request(L"the game takes the foreground");
    return SetForegroundWindow(game_) ? 1 : 0;
}

LRESULT StandinGame::OnRead() {
    *block_.get() = Read();
    block_->sequence = ++sequence_;
    return static_cast<LRESULT>(sequence_);
}

LRESULT StandinGame::OnMoveGame(WPARAM wParam, LPARAM lParam) {
    timeline_.Request(L"the game moves its window to (" + std::to_wstring(SignedParam(wParam)) +
                      L"," + std::to_wstring(SignedParam(lParam)) + L")");
    SetWindowPos(game_, nullptr, SignedParam(wParam), SignedParam(lParam), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

LRESULT StandinGame::OnClose() {
    return Carry(kCommandClose, 0) ? 1 : 0;
}

LRESULT StandinGame::OnCommand(WPARAM wParam, LPARAM lParam) {
    return Carry(static_cast<WorkbenchCommand>(wParam), lParam) ? 1 : 0;
}

LRESULT StandinGame::OnReadPanel() {
    FillPanel();
    return static_cast<LRESULT>(panel_sequence_);
}

LRESULT StandinGame::OnHang(WPARAM wParam, LPARAM lParam) {
    if (lParam == 1) {
        MoveSignal(0, signal_at_.y);
    }
    timeline_.Request(L"the game stops answering for " + std::to_wstring(wParam) + L" ms");
    Sleep(static_cast<DWORD>(wParam));
    timeline_.Note(L"the game answers again");
    return 0;
}

LRESULT StandinGame::OnActivate() {
    timeline_.Request(L"the game window is made active, the foreground left alone");
    SetActiveWindow(game_);
    return GetActiveWindow() == game_ && GetForegroundWindow() != game_ ? 1 : 0;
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

}  // namespace tolvera::wine
