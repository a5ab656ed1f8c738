/*
 * Draws the workbench in the game window and turns its keys and clicks into commands. OnPaint
 * takes a snapshot of the game, the manager and the timeline into a WorkbenchState, and
 * PaintWorkbench draws from that alone, section by section, into an off-screen bitmap. Input goes
 * from key or point to a WorkbenchButton, then through CommandFor to Carry, where the script's
 * commands arrive too. The signal's position decides both what the re-placement button does next
 * and which of the signal's buttons are lit.
 */
#include "standin/workbench_view.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

#include "common/game_states.h"
#include "common/readings.h"
#include "core/identities.h"
#include "standin/gdi.h"
#include "standin/standin_game.h"

namespace tolvera::wine {
namespace {

constexpr COLORREF kText = RGB(255, 255, 255);
constexpr COLORREF kDimText = RGB(170, 196, 226);
constexpr COLORREF kBoxEdge = RGB(70, 110, 160);
constexpr COLORREF kButton = RGB(52, 96, 150);
constexpr COLORREF kButtonLit = RGB(240, 200, 64);
constexpr COLORREF kButtonLitText = RGB(24, 32, 48);
constexpr COLORREF kGood = RGB(140, 230, 140);
constexpr COLORREF kBad = RGB(255, 160, 96);

constexpr int kPanelTop = 124;
constexpr int kPanelBottom = 356;
constexpr int kTimelineTop = 366;
constexpr int kContentRight = kDesignWidth - kWorkbenchMargin - 4;
constexpr int kContentBottom = kDesignHeight - kWorkbenchMargin;

struct Fonts {
    UniqueFont title;
    UniqueFont body;
    UniqueFont small;
};

// A negative height asks for the height of the characters without internal leading; a positive one
// would mean the whole cell and give smaller letters.
UniqueFont MakeFont(int height, int weight) {
    return UniqueFont(CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                  DEFAULT_PITCH, L"Tahoma"));
}

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    const UniqueBrush brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.get());
}

void Box(HDC dc, const RECT& rect, COLORREF fill, COLORREF edge) {
    Fill(dc, rect, fill);
    const UniqueBrush brush(CreateSolidBrush(edge));
    FrameRect(dc, &rect, brush.get());
}

// The rectangle is a copy because DrawTextW takes it through a non-const pointer. DT_VCENTER works
// only with DT_SINGLELINE, DT_NOPREFIX keeps an ampersand as written, and text too wide for the
// rectangle ends in an ellipsis.
void Text(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT rect,
          UINT format = DT_LEFT) {
    const Selection selection(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), -1, &rect,
              format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// What a player sees only when the client area is exactly the screen; it matters only while
// the display is in the fullscreen mode.
bool ClientIsScreen(const GameReading& game) {
    // Outside the fullscreen mode the answer is true for every client area. In it, with a screen
    // of 800 x 600, only (0, 0, 800, 600) passes; a client area that starts at (3, 22) because of
    // a frame fails.
    const RECT screen{0, 0, game.display.screen_cx, game.display.screen_cy};
    return !GameStates::IsFullscreenMode(game.display) || EqualRect(&game.client, &screen);
}

std::wstring DescribeClient(const GameReading& game) {
    const RECT screen{0, 0, game.display.screen_cx, game.display.screen_cy};
    return Describe(game.client) + (EqualRect(&game.client, &screen)
                                        ? L"   exactly the screen"
                                        : L"   not the screen " + Describe(screen));
}

const wchar_t* YesNo(std::int32_t value) {
    return value ? L"yes" : L"no";
}

struct ButtonFace {
    std::wstring label;
    std::wstring hint;
    bool lit;
};

// The lit state follows the signal's position, not the last button pressed: left 1 lights
// Fullscreen, left 0 Windowed, and another value neither. Without a signal window MoveSignal
// leaves the position alone, so these faces stay as they started.
ButtonFace FaceOf(WorkbenchButton button, const WorkbenchState& state) {
    const bool allowed = state.signal.y == 0;
    switch (button) {
        case WorkbenchButton::kFullscreen:
            return {L"Fullscreen", L"F  \x2022  signal left 1", state.signal.x == 1};
        case WorkbenchButton::kWindowed:
            return {L"Windowed", L"W  \x2022  signal left 0", state.signal.x == 0};
        case WorkbenchButton::kReplacement:
            return {allowed ? L"Re-placement: on" : L"Re-placement: off",
                    L"R  \x2022  signal top " + std::to_wstring(state.signal.y), allowed};
        case WorkbenchButton::kSwitchAway:
            return {L"Switch away", L"S  \x2022  back after 2 s", state.away};
        case WorkbenchButton::kClose:
            return {L"Close game", L"Q", false};
    }
    return {};
}

void PaintButtons(HDC dc, const Fonts& fonts, const WorkbenchState& state) {
    for (const WorkbenchButton button : kWorkbenchButtons) {
        const RECT rect = ButtonRect(button);
        const ButtonFace face = FaceOf(button, state);
        Box(dc, rect, face.lit ? kButtonLit : kButton, kBoxEdge);
        const COLORREF ink = face.lit ? kButtonLitText : kText;
        // The label gets the upper 55 percent: in a button 40 high it has 22 rows, and the hint
        // the 14 between it and the 4 left free at the bottom.
        const int middle = rect.top + (rect.bottom - rect.top) * 11 / 20;
        Text(dc, fonts.body.get(), ink, face.label, RECT{rect.left, rect.top, rect.right, middle},
             DT_CENTER);
        Text(dc, fonts.small.get(), face.lit ? kButtonLitText : kDimText, face.hint,
             RECT{rect.left, middle, rect.right, rect.bottom - 4}, DT_CENTER);
    }
}

void PaintPanel(HDC dc, const Fonts& fonts, const WorkbenchState& state) {
    Box(dc, RECT{kWorkbenchContentLeft, kPanelTop, kContentRight, kPanelBottom}, kWorkbenchBox,
        kBoxEdge);
    Text(dc, fonts.body.get(), kButtonLit, L"What the game sees",
         RECT{kWorkbenchContentLeft + 12, kPanelTop + 4, kContentRight - 12, kPanelTop + 28});

    const GameReading& game = state.game;
    const std::wstring foreground =
        game.foreground ? L"yes" : (state.away ? L"no: the stand-in's other window has it" : L"no");
    const std::wstring signal =
        state.signal_window == nullptr
            ? L"none"
            : DescribeWindow(reinterpret_cast<std::uintptr_t>(state.signal_window)) + L"  at " +
                  DescribeSignal(state.signal);
    struct Line {
        const wchar_t* label;
        std::wstring value;
        COLORREF colour;
    };
    const Line lines[] = {
        {L"Display mode",
         Describe(game.display) + L"   screen " + std::to_wstring(game.display.screen_cx) + L" x " +
             std::to_wstring(game.display.screen_cy),
         kText},
        {L"Window", Describe(game.window), kText},
        {L"Client area", DescribeClient(game), ClientIsScreen(game) ? kText : kBad},
        {L"Topmost", YesNo(game.topmost), kText},
        {L"Minimized", YesNo(game.minimized), kText},
        {L"Foreground", foreground, game.foreground ? kText : kBad},
        {L"Manager", Describe(state.manager), state.manager.found ? kGood : kBad},
        {L"Game window",
         DescribeWindow(reinterpret_cast<std::uintptr_t>(state.game_window)) + L"  " + kGameClass +
             L" \"" + kGameTitle + L"\", pid " + std::to_wstring(state.game_process),
         kText},
        {L"Signal window", signal, kText},
    };
    // The nine lines need 32 + 9 * 22 = 230 of the panel's 232 units of height (124 to 356), so
    // another line needs a larger kPanelBottom, and kTimelineTop moved with it.
    int top = kPanelTop + 32;
    for (const Line& line : lines) {
        Text(dc, fonts.body.get(), kDimText, line.label,
             RECT{kWorkbenchContentLeft + 12, top, kWorkbenchContentLeft + 130, top + 22});
        Text(dc, fonts.body.get(), line.colour, line.value,
             RECT{kWorkbenchContentLeft + 130, top, kContentRight - 12, top + 22});
        top += 22;
    }
}

void PaintTimeline(HDC dc, const Fonts& fonts, const WorkbenchState& state) {
    Box(dc, RECT{kWorkbenchContentLeft, kTimelineTop, kContentRight, kContentBottom}, kWorkbenchBox,
        kBoxEdge);
    Text(dc, fonts.body.get(), kButtonLit, L"Timeline",
         RECT{kWorkbenchContentLeft + 12, kTimelineTop + 4, kWorkbenchContentLeft + 200,
              kTimelineTop + 28});
    Text(dc, fonts.small.get(), kDimText, L"since start    ms since the last request",
         RECT{kWorkbenchContentLeft + 200, kTimelineTop + 4, kContentRight - 12, kTimelineTop + 28},
         DT_RIGHT);
    constexpr int kLineHeight = 16;
    const int first_top = kTimelineTop + 30;
    // Whole lines only, as the division rounds down: 100 units of space hold 6 lines of 16.
    const std::size_t room =
        static_cast<std::size_t>((kContentBottom - 6 - first_top) / kLineHeight);
    // With room for 10 and 32 entries, the loop runs from 22 to 31: the newest ones, oldest at the
    // top. The min keeps the unsigned start index from wrapping when there are fewer entries than
    // room.
    const std::size_t shown = std::min(room, state.entries.size());
    int top = first_top;
    for (std::size_t i = state.entries.size() - shown; i < state.entries.size(); ++i) {
        const TimelineEntry& entry = state.entries[i];
        wchar_t stamp[24];
        std::swprintf(stamp, std::size(stamp), L"%.2f s",
                      static_cast<double>(entry.since_start_ms) / 1000.0);
        Text(dc, fonts.small.get(), kDimText, stamp,
             RECT{kWorkbenchContentLeft + 8, top, kWorkbenchContentLeft + 72, top + kLineHeight},
             DT_RIGHT);
        if (entry.since_request_ms >= 0) {
            Text(dc, fonts.small.get(), kDimText, L"+" + std::to_wstring(entry.since_request_ms),
                 RECT{kWorkbenchContentLeft + 76, top, kWorkbenchContentLeft + 136,
                      top + kLineHeight},
                 DT_RIGHT);
        }
        const bool request = entry.kind == kTimelineRequest;
        Text(dc, fonts.small.get(), request ? kButtonLit : kText,
             (request ? L"\x25B6 " : L"") + std::wstring(entry.text),
             RECT{kWorkbenchContentLeft + 148, top, kContentRight - 12, top + kLineHeight});
        top += kLineHeight;
    }
}

}  // namespace

// Re-placement is one button for two commands, so the current top decides: at 0 the press forbids,
// which moves the top to kForbiddenTop, and the next press allows again. Callers have to pass the
// present signal position.
WorkbenchCommand CommandFor(WorkbenchButton button, POINT signal) {
    switch (button) {
        case WorkbenchButton::kFullscreen:
            return kCommandFullscreen;
        case WorkbenchButton::kWindowed:
            return kCommandWindowed;
        case WorkbenchButton::kReplacement:
            return signal.y == 0 ? kCommandForbidReplacement : kCommandAllowReplacement;
        case WorkbenchButton::kSwitchAway:
            return kCommandSwitchAway;
        case WorkbenchButton::kClose:
            return kCommandClose;
    }
    return kCommandClose;
}

// Virtual-key codes of letters are their capital ASCII codes, so Shift and Caps Lock make no
// difference. A key without a button yields nullopt, and OnKeyDown then leaves it to the default
// handling.
std::optional<WorkbenchButton> ButtonForKey(WPARAM virtual_key) {
    switch (virtual_key) {
        case 'F':
            return WorkbenchButton::kFullscreen;
        case 'W':
            return WorkbenchButton::kWindowed;
        case 'R':
            return WorkbenchButton::kReplacement;
        case 'S':
            return WorkbenchButton::kSwitchAway;
        case 'Q':
            return WorkbenchButton::kClose;
        default:
            return std::nullopt;
    }
}

void PaintWorkbench(HDC dc, const RECT& client, const WorkbenchState& state) {
    const Fonts fonts{MakeFont(24, FW_BOLD), MakeFont(14, FW_NORMAL), MakeFont(12, FW_NORMAL)};
    // The whole client area first, then the picture over it, so that a client larger than the
    // picture shows kBeyondPicture around it and no old pixels remain.
    Fill(dc, client, kBeyondPicture);
    Fill(dc, kPicture, kWorkbenchBackground);
    // Set once for the DC; in the default opaque mode each text would paint a background block
    // over the boxes.
    SetBkMode(dc, TRANSPARENT);

    Text(dc, fonts.title.get(), kText, L"Tolvera",
         RECT{kWorkbenchContentLeft, kWorkbenchMargin, kWorkbenchContentLeft + 120, 52});
    Text(dc, fonts.body.get(), kDimText, L"stand-in game  \x2022  workbench",
         RECT{kWorkbenchContentLeft + 120, kWorkbenchMargin + 6, kWorkbenchContentLeft + 400, 52});
    const std::wstring request = state.signal_window == nullptr
                                     ? L"no signal window"
                                     : L"signal " + DescribeSignal(state.signal);
    Text(dc, fonts.body.get(), kText, request,
         RECT{kWorkbenchContentLeft + 400, kWorkbenchMargin + 6, kContentRight, 52}, DT_RIGHT);

    PaintButtons(dc, fonts, state);
    PaintPanel(dc, fonts, state);
    PaintTimeline(dc, fonts, state);
    // Last, so that nothing covers the picture's edges and corners.
    for (int corner = 0; corner < 4; ++corner) {
        Fill(dc, CornerMark(corner), kCornerMark);
    }
    const UniqueBrush frame(CreateSolidBrush(kPictureFrame));
    FrameRect(dc, &kPicture, frame.get());
}

bool StandinGame::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    // Held keys repeat; a toggle must not flicker.
    if ((lParam & (1 << 30)) != 0) {
        // Bit 30 of lParam is set when the key was already down before this message.
        return false;
    }
    const auto button = ButtonForKey(wParam);
    if (!button.has_value()) {
        return false;
    }
    // The 0 makes a switch away last the default time. The key counts as handled even when Carry
    // reports that nothing was done.
    Carry(CommandFor(*button, signal_at_), 0);
    return true;
}

LRESULT StandinGame::OnLeftButtonDown(LPARAM lParam) {
    // Client coordinates are signed 16-bit values, while LOWORD and HIWORD give unsigned ones:
    // without the casts 0xFFFF would read as 65535 instead of -1.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (const auto button = ButtonAt(point); button.has_value()) {
        Carry(CommandFor(*button, signal_at_), 0);
    }
    return 0;
}

void StandinGame::OnSizeOrMove() {
    InvalidateRect(game_, nullptr, FALSE);
}

LRESULT StandinGame::OnEraseBackground() {
    // Nonzero tells Windows that the background is done. PaintWorkbench covers the whole client
    // area, so erasing first would only add a flash.
    return 1;
}

LRESULT StandinGame::OnPaint() {
    const PaintDc paint(game_);
    RECT client{};
    GetClientRect(game_, &client);
    // A minimized window has an empty client area, and there is no bitmap to make for it.
    if (IsRectEmpty(&client)) {
        return 0;
    }
    WorkbenchState state;
    state.game = ReadGame(game_, signal_);
    state.manager = ReadManager();
    state.game_window = game_;
    state.game_process = GetCurrentProcessId();
    state.signal_window = signal_;
    state.signal = signal_at_;
    state.away = away_.Up();
    state.entries = timeline_.Last(32);

    // Drawn off-screen and copied in one go, so the panel never flickers.
    const UniqueMemoryDc memory(CreateCompatibleDC(paint.get()));
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, so a bitmap made
    // compatible with it would have no colours.
    const UniqueBitmap bitmap(CreateCompatibleBitmap(paint.get(), Width(client), Height(client)));
    if (!memory || !bitmap) {
        return 0;
    }
    // Declared last so that it ends before the bitmap and the DC do; GDI does not delete a bitmap
    // that is still selected into a DC.
    const Selection selection(memory.get(), bitmap.get());
    PaintWorkbench(memory.get(), client, state);
    BitBlt(paint.get(), 0, 0, Width(client), Height(client), memory.get(), 0, 0, SRCCOPY);
    // Counts finished paints only; the early returns above are left out. FillPanel reports it to
    // the tests.
    ++paints_;
    return 0;
}

}  // namespace tolvera::wine
