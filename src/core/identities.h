// The fixed names and values that the manager and the game agree on.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/platform.h"

namespace tolvera {

inline constexpr const wchar_t* kGameClass = L"ApolloRuntimeContentWindow";
inline constexpr const wchar_t* kGameTitle = L"Tolvera";
// "connect_window_" and the game's 16-character tag.
inline constexpr const wchar_t* kSignalTitle = L"connect_window_k7q2m9x4t1v8r3z6";

inline constexpr const wchar_t* kMainFormClass = L"TMainForm";
inline constexpr const wchar_t* kMainFormTitle = L"TolveraGameManager";
// Held for the manager's lifetime, so that two managers started together cannot both run.
inline constexpr const wchar_t* kInstanceMutexName = L"Local\\TolveraGameManager.Instance";

inline constexpr const wchar_t* kTaskbarClass = L"Shell_TrayWnd";
inline constexpr const wchar_t* kStartButtonClass = L"Button";

inline constexpr const wchar_t* kInitErrorText = L"Error initializing DirectDraw...";

inline constexpr std::uint32_t kFullscreenWidth = 800;
inline constexpr std::uint32_t kFullscreenHeight = 600;
inline constexpr std::uint32_t kFullscreenBpp = 32;
inline constexpr std::uint32_t kFullscreenRefresh = 60;
inline constexpr int kClientWidth = 800;
inline constexpr int kClientHeight = 600;
// The game's client area in fullscreen, in screen coordinates: exactly the screen.
inline constexpr Rect kFullscreenClient{0, 0, kClientWidth, kClientHeight};
inline constexpr int kWindowedX = 100;
inline constexpr int kWindowedY = 100;

inline constexpr std::chrono::milliseconds kTickPeriod{10};

}  // namespace tolvera
