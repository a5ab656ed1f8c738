// The stand-in game: the game window and the signal window that the manager looks for, and
// what the game does (its requests, switching away and back, its timeline). Its window
// procedure hands each message to the handler of its job: the tests' protocol in
// test_double.cpp, the workbench's keys, clicks and painting in workbench_view.cpp, the game's
// own life here.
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
    // Counts, while alive, a message of the tests' as being handled.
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

    LRESULT HandleGameMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The tests' protocol (test_double.cpp).
    OwnMessage CountMessage(UINT message);
    LRESULT OnSetSignal(WPARAM wParam, LPARAM lParam);
    LRESULT OnTakeForeground();
    LRESULT OnRead();
    LRESULT OnMoveGame(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnReadPanel();
    LRESULT OnHang(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate();
    void FillPanel();

    // The workbench (workbench_view.cpp); false where the default handling is left to run.
    bool OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLeftButtonDown(LPARAM lParam);
    void OnSizeOrMove();
    LRESULT OnEraseBackground();
    LRESULT OnPaint();

    // The game's own life.
    bool OnTimer(WPARAM timer);
    LRESULT OnGetMinMaxInfo(LPARAM lParam);
    LRESULT OnDestroy();
    bool Carry(WorkbenchCommand command, LPARAM away_ms);
    GameReading Read() const;
    void Observe();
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
