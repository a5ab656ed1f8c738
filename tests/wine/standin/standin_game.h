// The stand-in game: the game window and the signal window that the manager looks for, the
// handling of the messages with which tests drive it, and the workbench on the game window:
// buttons and keys for the game's requests, the panel of what the game sees and its timeline.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/handles.h"
#include "common/standin_protocol.h"
#include "standin/timeline.h"

namespace tolvera::wine {

struct StandinOptions {
    bool with_signal = true;
    bool signal_visible = false;
    POINT signal{0, 0};
    POINT game{300, 200};
    // Scripted mode: the manager to start beside the game, and where the timeline goes.
    bool scripted = false;
    std::wstring manager;
    std::wstring timeline;
    // Scripted mode: written once the game is fullscreen; the script goes on when the
    // second file exists (or after a while), so that a screenshot can be taken meanwhile.
    std::wstring shot_ready;
    std::wstring shot_done;
    // Scripted mode: also switch away and back while fullscreen, and leave NAME.ready in this
    // folder at every step, going on once NAME.done exists.
    bool switch_away = false;
    std::wstring shots;
};

// Parses the command line; false with `error` set on anything unknown.
bool ParseStandinOptions(int argc, wchar_t** argv, StandinOptions& options, std::wstring& error);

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
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleAwayMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Carry(WorkbenchCommand command, LPARAM away_ms);
    void Observe();
    void FillPanel();
    void Paint();
    void PaintAway();
    void MoveSignal(int left, int top);
    bool SwitchAway(int away_ms);
    bool ComeBack();
    void WatchAway();

    StandinOptions options_;
    HINSTANCE instance_ = nullptr;
    HWND game_ = nullptr;
    HWND signal_ = nullptr;
    UniqueWindow away_;
    POINT signal_at_{};
    SharedBlock<GameReading> block_;
    SharedBlock<PanelReading> panel_;
    std::uint32_t sequence_ = 0;
    std::uint32_t panel_sequence_ = 0;
    std::uint32_t paints_ = 0;
    Timeline timeline_;
    std::optional<GameReading> seen_game_;
    std::optional<ManagerReading> seen_manager_;
    bool away_up_ = false;
    ULONGLONG away_since_ = 0;
    std::optional<ULONGLONG> away_until_;
};

}  // namespace tolvera::wine
