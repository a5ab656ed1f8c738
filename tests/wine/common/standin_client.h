// Drives the stand-in game from another process: starts it, moves its signal, asks it what it
// sees, and works its workbench as a player would: its commands, keys and buttons, and its
// panel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/handles.h"
#include "common/process.h"
#include "common/readings.h"
#include "common/standin_protocol.h"
#include "common/workbench_layout.h"

namespace tolvera::wine {

inline constexpr DWORD kStandinStartTimeoutMs = 10000;

class Standin {
public:
    bool Start(const std::wstring& program, const std::wstring& arguments, std::wstring& error);
    HWND Game() const { return game_; }
    ChildProcess& Process() { return process_; }
    bool SetSignal(int left, int top) const;
    bool TakeForeground() const;
    bool MoveGame(int x, int y) const;
    // The game's thread stops answering for `ms` once it takes the message; with
    // `windowed_first` it asks for its window just before.
    bool Hang(DWORD ms, bool windowed_first = false) const;
    // Makes the game window its thread's active window; true when it is then, and not the
    // foreground window.
    bool Activate() const;
    bool Close() const;
    std::optional<GameReading> Read() const;

    // The workbench's command, as its button for it carries it out; for kCommandSwitchAway
    // `away_ms` as in kStandinCommand. True when carried out.
    bool Command(WorkbenchCommand command, LPARAM away_ms = 0) const;
    // Posted as the keyboard would; `repeated` as a held key repeats.
    bool Press(WPARAM key, bool repeated = false) const;
    // A click on the button where the workbench draws it now.
    bool Click(WorkbenchButton button) const;
    std::optional<PanelReading> ReadPanel() const;

private:
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr) const;
    template <typename Reading>
    std::optional<Reading> ReadBlock(UINT message, const SharedBlock<Reading>& block) const;
    ChildProcess process_;
    HWND game_ = nullptr;
    SharedBlock<GameReading> block_;
    SharedBlock<PanelReading> panel_;
};

// The panel's newest timeline entries, one a line: "+ms  text".
std::string TimelineText(const PanelReading& panel);

}  // namespace tolvera::wine
