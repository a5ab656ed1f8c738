// The stand-in game: the game window and the signal window that the manager looks for, the
// handling of the messages with which tests drive it, and the workbench on the game window:
// buttons and keys for the game's requests, the panel of what the game sees and its timeline.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/handles.h"
#include "common/standin_protocol.h"
#include "standin/away_window.h"
#include "standin/options.h"
#include "standin/timeline.h"

namespace tolvera::wine {

class StandinGame {
public:
    explicit StandinGame(const StandinOptions& options);
    StandinGame(const StandinGame&) = delete;
    StandinGame& operator=(const StandinGame&) = delete;
    ~StandinGame();

    bool Create(HINSTANCE instance);
    HWND GameWindow() const { return game_; }
    HWND SignalWindow() const { return signal_; }
    Timeline& GetTimeline() { return timeline_; }

private:
    LRESULT HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Carry(WorkbenchCommand command, LPARAM away_ms);
    GameReading Read() const;
    void Observe();
    void FillPanel();
    void Paint();
    void MoveSignal(int left, int top);
    bool SwitchAway(int away_ms);
    bool ComeBack();

    StandinOptions options_;
    HINSTANCE instance_ = nullptr;
    HWND game_ = nullptr;
    HWND signal_ = nullptr;
    AwayWindow away_;
    POINT signal_at_{};
    SharedBlock<GameReading> block_;
    SharedBlock<PanelReading> panel_;
    std::uint32_t sequence_ = 0;
    std::uint32_t panel_sequence_ = 0;
    std::uint32_t paints_ = 0;
    std::uint32_t sent_messages_ = 0;
    int own_messages_ = 0;  // the tests' messages being handled
    Timeline timeline_;
    std::optional<GameReading> seen_game_;
    std::optional<ManagerReading> seen_manager_;
};

}  // namespace tolvera::wine
