// Drives the stand-in game from another process: starts it, moves its signal, asks it what it
// sees.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/handles.h"
#include "common/process.h"
#include "common/readings.h"
#include "common/standin_protocol.h"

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
    bool Close() const;
    std::optional<GameReading> Read() const;

private:
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr) const;
    ChildProcess process_;
    HWND game_ = nullptr;
    SharedBlock<GameReading> block_;
};

}  // namespace tolvera::wine
