#include "common/game_states.h"

#include "common/readings.h"
#include "core/identities.h"

namespace tolvera::wine {

const wchar_t* Name(GameState state) {
    switch (state) {
        case GameState::Fullscreen:
            return L"fullscreen";
        case GameState::Windowed:
            return L"windowed";
        case GameState::Hidden:
            return L"hidden";
    }
    return L"?";
}

GameStates GameStates::OfThisDesktop() {
    GameStates states;
    states.desktop_ = ReadDisplay();
    states.fullscreen_ = FullscreenPlacement();
    states.windowed_ = WindowedPlacement();
    return states;
}

bool GameStates::IsFullscreenMode(const DisplayReading& display) {
    return display.width == static_cast<int>(kFullscreenWidth) &&
           display.height == static_cast<int>(kFullscreenHeight) &&
           display.bpp == static_cast<int>(kFullscreenBpp);
}

// Windows leaves the frame beyond the screen's edges, so the client area is exactly the
// screen; Wine's exclusive mode takes frame and caption off, so its client area is the whole
// outer rectangle. Either way the client area covers the screen.
bool GameStates::IsFullscreen(const GameReading& reading) const {
    const DisplayReading& display = reading.display;
    return IsFullscreenMode(display) && EqualRect(&reading.window, &fullscreen_) &&
           reading.topmost && reading.foreground && !reading.minimized &&
           reading.client.left <= 0 && reading.client.top <= 0 &&
           reading.client.right >= display.width && reading.client.bottom >= display.height;
}

bool GameStates::IsWindowed(const GameReading& reading) const {
    return IsDesktopMode(reading.display) && EqualRect(&reading.window, &windowed_) &&
           !reading.topmost && !reading.minimized && reading.visible;
}

bool GameStates::IsHidden(const GameReading& reading) const {
    return IsDesktopMode(reading.display) && reading.minimized;
}

bool GameStates::Is(GameState state, const GameReading& reading) const {
    switch (state) {
        case GameState::Fullscreen:
            return IsFullscreen(reading);
        case GameState::Windowed:
            return IsWindowed(reading);
        case GameState::Hidden:
            return IsHidden(reading);
    }
    return false;
}

std::optional<GameReading> GameWatch::Read() {
    std::optional<GameReading> reading = reader_();
    if (reading.has_value()) {
        last_ = *reading;
        read_ = true;
    }
    return reading;
}

std::wstring GameWatch::DescribeLast() const {
    return read_ ? Describe(last_) : L"no reading from the game";
}

}  // namespace tolvera::wine
