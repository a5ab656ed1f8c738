// The stand-in game: the game window and the signal window that the manager looks for, and
// the handling of the messages with which tests drive it.
#pragma once

#include <windows.h>

#include <string>

#include "common/handles.h"
#include "common/standin_protocol.h"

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

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void MoveSignal(int left, int top);

    StandinOptions options_;
    HWND game_ = nullptr;
    HWND signal_ = nullptr;
    SharedBlock<GameReading> block_;
    std::uint32_t sequence_ = 0;
};

}  // namespace tolvera::wine
