// The manager's one form: the supervisor tick, the display control and the message hook.
//
// The form and its members keep the names by which the manager's behaviour is known to the
// people who maintain it and integrate it with the game (TMainForm, Timer1Timer, FDD7,
// GameWnd, FullscreenOn, gameShow, ...), with their original capitals and spelling, so that a
// question about one of them can be answered here without translation; "TMainForm" is also the
// window class by which a later manager finds this one. The supervisor state is public so that
// the host tests and the randomized walk can check it after every tick. The rest of the code
// follows the project's own naming.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/platform.h"

namespace tolvera {

struct FormPlatform {
    WindowManager& windows;
    DisplayDriver& display;
    Application& application;
    PowerRequests& power;
    DpiAwareness& dpi;
};

// Calls the manager leaves out because they cannot change what the desktop shows or what the
// manager decides. The randomized walk runs a form with all of them off, every call made in
// every tick, beside one with all of them on, and checks after every tick that both leave the
// same desktop and the same supervisor state.
struct Economies {
    // No re-placement while the game window already stands in its fullscreen placement,
    // topmost, shown, neither minimized nor maximized, in front, and nothing above it.
    bool settled_placement = true;
    // A window's owning process asked only when a lookup finds another handle than before.
    bool known_owners = true;
    // No taskbar and Start button lookups where they cannot change the focus decisions: while
    // the game is not held fullscreen, and while the game window itself is in front.
    bool needed_lookups = true;
};

// The bool arguments of InitDirectDraw and setGameFormPos, by name.
inline constexpr bool kFullscreen = true;
inline constexpr bool kWindowed = false;
inline constexpr bool kSetFullscreenOn = true;  // InitDirectDraw records the level in FullscreenOn
inline constexpr bool kKeepFullscreenOn = false;  // the level changes, FullscreenOn stays
inline constexpr bool kActivate = true;
inline constexpr bool kNoActivation = false;

class TMainForm final : public MessageHook {
public:
    explicit TMainForm(const FormPlatform& platform, const Economies& economies = {});
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;
    ~TMainForm() override;

    void FormCreate();
    void FormDestroy();
    void Timer1Timer();

    HResult InitDirectDraw(WindowHandle handle, bool fullscreen_, bool _set_value);
    void FreeDirectDraw();
    HResult CheckCooperativeLevel();
    void setGameFormPos(bool fullscreen, bool activate);
    void gameHide();
    void gameShow();

    void ProssesSysMessage(const Message& Msg, bool& Handle);
    void OnMessage(const Message& message, bool& handled) override {
        ProssesSysMessage(message, handled);
    }

    // Ticks running now: the outer one and, inside a wait or the message box, one that
    // returns at once.
    int TicksInProgress() const { return ticks_in_progress_; }
    bool ScreenSaverGuardActive() const { return FullscreenOn && !GameHidden; }
    // A placement of the game window is still looked at, until it has held.
    bool PlacementPending() const { return pending_.has_value(); }

    // Supervisor state.
    WindowHandle GameWnd = kNoWindow;
    bool GameLinked = false;
    bool FullscreenOn = false;
    bool GameHidden = false;

    std::int32_t FrameCX = 0;
    std::int32_t FrameCY = 0;
    std::int32_t CaptionCY = 0;

    std::unique_ptr<DisplayObject> FDD7;

private:
    struct Signal {
        std::int32_t left;
        std::int32_t top;
    };
    struct Foreground {
        WindowHandle window;
        WindowHandle taskbar;
        WindowHandle start_button;
    };
    // The window a lookup found last for one title, and the process that owns it.
    struct KnownOwner {
        WindowHandle window = kNoWindow;
        std::uint32_t process = 0;
    };

    // Returns the signal window; `signal` gets its coordinates when they could be read.
    WindowHandle Discover(std::optional<Signal>& signal);
    // Sets GameWnd and returns the signal window of the same process, if there is one.
    WindowHandle FindGameAndSignal();
    WindowHandle FindOwnedBy(const wchar_t* title, std::uint32_t process, KnownOwner& known);
    std::uint32_t ProcessOf(WindowHandle window, KnownOwner& known);
    // Reads and places in the game window's own coordinates for the rest of the tick.
    void AdoptGameSpace();
    // False once the program has ended inside the phase.
    bool Requests(const std::optional<Signal>& signal);
    Foreground LookUpForeground();
    // `wrong_mode`: the wait ended on DDERR_WRONGMODE.
    void FocusDecisions(const Foreground& seen, const std::optional<Signal>& signal,
                        bool wrong_mode);
    bool GameWindowGone();
    bool PlayerLeft();
    // Row 3: re-places the game only where the placement could change anything.
    void KeepGameFormPos();
    bool AwaitingGame(const WindowInfo& info);
    bool Answered();
    bool GameFormPosSettled(const WindowInfo& info);
    // How far a window's outer rectangle reaches beyond its client area on each side.
    struct Frame {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // Reads the frame and caption metrics into FrameCX, FrameCY and CaptionCY; the frame of a
    // window with a fixed frame and a caption.
    Frame MetricFrame();
    static Frame FrameOf(const WindowInfo& info);
    // The placement's outer rectangle for a window with `frame`.
    Rect GameFormRect(bool fullscreen, const Frame& frame) const;
    void PlaceGame(bool fullscreen, const Rect& rect);
    void FollowUpGameFormPos();
    // The placement has put the window where it belongs.
    bool GameFormPosReached(const WindowInfo& info, bool fullscreen) const;
    struct ScreenSize {
        int cx = 0;
        int cy = 0;
        bool operator==(const ScreenSize&) const = default;
    };
    // Measures the fullscreen mode's screen in the game window's pixels, once the mode is set.
    void MeasureFullscreenScreen();
    ScreenSize ReadScreenSize();
    // True when a renewal may rebuild the exclusive object now.
    bool RenewalDue();
    void SyncDisplayRequest();

    WindowManager& windows_;
    DisplayDriver& display_;
    Application& application_;
    PowerRequests& power_;
    DpiAwareness& dpi_;
    Economies economies_;
    KnownOwner known_game_;
    KnownOwner known_signal_;
    // The game window whose coordinate space was last looked at; the context the ticks run in,
    // the main window's; and the game window's where it is another, taken in every tick.
    WindowHandle space_of_ = kNoWindow;
    std::optional<DpiContext> tick_space_;
    DpiContext own_space_ = kNoDpiContext;
    // The fullscreen client area: the screen of the fullscreen mode, in the game window's pixels.
    Rect fullscreen_client_;
    // The current tick's wait handled messages, so the desktop may have changed since the
    // foreground lookup.
    bool waited_ = false;
    // The foreground that ended the current tick's wait, where the player had left.
    std::optional<Foreground> left_for_;
    // The linked game's process: after the link only its windows count.
    std::uint32_t game_process_ = 0;
    int ticks_in_progress_ = 0;
    // A placement whose outcome is still to be looked at, as it was asked for: the window as it
    // stood when the last request for it was made, the frame it was placed by, whether a restore
    // was to take it out of minimized or maximized, whether the game has taken the request and when
    // it was last asked, and since when the placement has held.
    struct PendingPlacement {
        WindowHandle window;
        bool fullscreen;
        bool activate;
        WindowInfo asked;
        Frame frame;
        bool restoring;
        int retries;
        bool answered = false;
        std::optional<std::chrono::milliseconds> asked_game_at{};
        std::optional<std::chrono::milliseconds> reached_at{};
    };
    std::optional<PendingPlacement> pending_;
    // When the last gameShow ended; empty before the first.
    std::optional<std::chrono::milliseconds> last_show_;
    bool ended_ = false;
    bool display_request_on_ = false;
};

}  // namespace tolvera
