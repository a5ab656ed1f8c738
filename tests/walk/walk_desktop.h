// The simulated desktop as the walk's events change it: the game and its signal window, the
// taskbar, other programs' windows, windows of other processes posing as the game's, the
// display, the scripted DirectDraw and what reaches the manager's message queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "events.h"
#include "sim/sim.h"

namespace tolvera::walk {

class WalkDesktop {
public:
    // `harmless`: the posing windows get titles that no manager takes for the game's.
    WalkDesktop(sim::Sim& sim, bool harmless);

    // The desktop every run starts on: the taskbar, another program's window, the signal
    // window and the game in front.
    void SetUp();
    void Apply(const Event& event);
    // Step `step` (from 0) of the closing: the linked game for certain, then its end.
    void Closing(std::size_t step);

    bool GamePresent() const { return game_ != kNoWindow; }
    bool SignalPresent() const { return signal_ != kNoWindow; }
    // The closing has taken the game away.
    bool GameClosed() const { return game_closed_; }

private:
    // What each kind of event does to the desktop.
    void OnGameAppear(const Event& e);
    void OnGameVanish();
    void OnGameReplace(const Event& e);
    void OnSignalAppear(const Event& e);
    void OnSignalVanish();
    void OnSignalReplace(const Event& e);
    void OnSignalMove(const Event& e);
    void OnSignalUnreadable(const Event& e);
    void OnForeground(const Event& e);
    void OnActive(const Event& e);
    void OnScreen(const Event& e);
    void OnFrame(const Event& e);
    void OnDdFault(const Event& e);
    void OnHostileSignal(const Event& e);
    void OnHostileSignalMove(const Event& e);
    void OnHostileGame(const Event& e);
    void OnOtherAppear();
    void OnTaskbarRestart();
    void OnTaskbarGone();
    void OnPost(const Event& e);
    void OnClose(const Event& e);
    void Disturb(const Event& event);

    WindowHandle AddGame();
    static Rect SignalRect(int left, int top);
    WindowHandle AddSignal(int left, int top);
    void AddTaskbar();
    WindowHandle TargetWindow(std::int32_t target) const;
    // The window a focus event gives the focus to; none where its target is gone.
    std::optional<WindowHandle> FocusTarget(std::int32_t target) const;
    void Drop(std::deque<WindowHandle>& windows);
    // Drops the oldest of `windows` where there are `most` already.
    void MakeRoom(std::deque<WindowHandle>& windows, std::size_t most);

    sim::Sim& sim_;
    const bool harmless_;
    WindowHandle game_ = kNoWindow;
    WindowHandle signal_ = kNoWindow;
    WindowHandle taskbar_ = kNoWindow;
    WindowHandle start_ = kNoWindow;
    std::deque<WindowHandle> others_;
    std::deque<WindowHandle> hostile_signals_;
    std::deque<WindowHandle> hostile_games_;
    std::uint32_t next_hostile_process_;
    bool game_closed_ = false;
};

}  // namespace tolvera::walk
