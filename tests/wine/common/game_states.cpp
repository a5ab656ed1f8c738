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
    states.windowed_ = WindowedPlacement();
    return states;
}

bool GameStates::IsFullscreenMode(const DisplayReading& display) {
    return display.width == static_cast<int>(kFullscreenWidth) &&
           display.height == static_cast<int>(kFullscreenHeight) &&
           display.bpp == static_cast<int>(kFullscreenBpp);
}

// A game draws its picture from its client area's top-left corner, so the player sees all of
// it only when the client area is exactly the screen; one that merely covers the screen shows
// the picture shifted, and one that is smaller cuts it off. The screen is the one the game sees
// (SM_CXSCREEN, SM_CYSCREEN): the mode's own pixels, but for a DPI-unaware game on a scaled
// desktop where the scale holds in the fullscreen mode (Wine 10; Windows offers no scale at
// 800 x 600), which sees 533 x 400 of its own pixels at 150 %.
bool GameStates::PictureOnScreen(const GameReading& reading) {
    const RECT screen{0, 0, reading.display.screen_cx, reading.display.screen_cy};
    return IsFullscreenMode(reading.display) && EqualRect(&reading.client, &screen);
}

bool GameStates::IsFullscreen(const GameReading& reading) const {
    return PictureOnScreen(reading) && reading.topmost && reading.foreground &&
           !reading.minimized && reading.visible;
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
