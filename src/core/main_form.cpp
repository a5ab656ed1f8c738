#include "core/main_form.h"

#include "core/identities.h"

namespace tolvera {
namespace {

constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uintptr_t kScScreenSave = 0xF140;
// Enough for every window a real desktop could carry under one class and title.
constexpr int kMaxCandidates = 64;
// The wait looks for the game's window in every fifth test (every 50 ms): under Wine each
// look is two server round trips, half as many as the rest of a test, and 50 ms is soon
// enough to end with the game.
constexpr int kGameLookEvery = 5;
// A renewal that cannot bring the fullscreen mode back (the mode is refused, or the screen
// stays another width) would otherwise rebuild the exclusive object, a mode switch attempt and
// a re-placement of the game, in every tick; two a second still bring fullscreen back within a
// second of the mode becoming available again.
constexpr std::chrono::milliseconds kRenewalSpacing{500};
// How often a placement is made again when the game's thread has carried it out and the
// client area is still not where it belongs (its frame changed meanwhile, or its restore took
// it elsewhere, maximized first when it was minimized from there); more would only send a
// window that cannot be placed the same request again.
constexpr int kPlacementRetries = 3;
// How long a placement must have held before it is no longer looked at: what still comes to the
// window once the game answers again comes within some ms.
constexpr std::chrono::milliseconds kPlacementSettle{100};
// How often a game whose window stands as it stood when it was placed is asked whether it has
// taken the placement.
constexpr std::chrono::milliseconds kAnswerLookEvery{50};
// How often the screen's size is read in the game's and in the screen's pixels for a pair taken
// within one mode: a change of mode lands between two reads at most once.
constexpr int kScreenReadAttempts = 3;

// The arguments of the timer and the display request, by name.
constexpr bool kTimerEnabled = true;
constexpr bool kDisplayMayTurnOff = false;

// value * to / from, rounded half away from zero, as Windows converts between DPIs.
int Scale(int value, int to, int from) {
    const std::int64_t product = std::int64_t{value} * to;
    return static_cast<int>((product + (product < 0 ? -from : from) / 2) / from);
}

class TickScope {
public:
    explicit TickScope(int& depth) : depth_(depth) { ++depth_; }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;
    ~TickScope() { --depth_; }

private:
    int& depth_;
};

}  // namespace

TMainForm::TMainForm(const FormPlatform& platform, const Economies& economies)
    : windows_(platform.windows),
      display_(platform.display),
      application_(platform.application),
      power_(platform.power),
      dpi_(platform.dpi),
      economies_(economies),
      fullscreen_client_(kFullscreenClient) {}

TMainForm::~TMainForm() {
    if (display_request_on_) {
        power_.KeepDisplayOn(kDisplayMayTurnOff);
    }
}

void TMainForm::FormCreate() {
    application_.SetTimerEnabled(kTimerEnabled);
    application_.SetMessageHook(this);
}

void TMainForm::FormDestroy() {
    FreeDirectDraw();
    ended_ = true;
    if (display_request_on_) {
        display_request_on_ = false;
        power_.KeepDisplayOn(kDisplayMayTurnOff);
    }
}

void TMainForm::Timer1Timer() {
    // A tick that falls due inside a running one (its wait, the fatal message box) returns
    // at once, so the nesting stays at two.
    if (ticks_in_progress_ > 0 || ended_) {
        return;
    }
    const TickScope scope(ticks_in_progress_);

    // 1. Discovery: the game window into GameWnd, the signal window and its coordinates.
    std::optional<Signal> signal;
    const WindowHandle signal_window = Discover(signal);
    // 2. Link: the first tick that finds both windows.
    if (GameWnd != kNoWindow && signal_window != kNoWindow && !GameLinked) {
        GameLinked = true;
        game_process_ = ProcessOf(GameWnd, known_game_);
    }
    // 3. Requests, held while the game is hidden; the fatal failure ends the program here.
    if (GameLinked && !GameHidden && !Requests(signal)) {
        return;
    }
    // 4. Foreground lookup: the foreground window, the taskbar and its Start button.
    Foreground seen = LookUpForeground();
    // 5. Cooperative-level wait. Where it ended because the player turned to another window,
    // its own look at the foreground is the one to decide by: the one before the wait would
    // put the game back in front of the player.
    waited_ = false;
    left_for_.reset();
    HResult level = kDdOk;
    const WindowHandle before_wait = GameWnd;
    if (FullscreenOn) {
        level = CheckCooperativeLevel();
        if (ended_) {
            return;
        }
        seen = left_for_.value_or(seen);
    }
    // 6. Focus decisions, then the follow-up of a placement that the game has yet to carry out;
    // none for a game that the wait saw go.
    if (before_wait == kNoWindow || GameWnd != kNoWindow) {
        FocusDecisions(seen, signal, level == kDdErrWrongMode);
        FollowUpGameFormPos();
    }
    // 7. Termination check.
    if (GameLinked && GameWnd == kNoWindow) {
        application_.Terminate();
    }
}

// The signal's coordinates exist only in a tick that found the signal window and read its
// rectangle; in any other tick there is neither a request nor a re-placement.
WindowHandle TMainForm::Discover(std::optional<Signal>& signal) {
    WindowHandle signal_window = kNoWindow;
    if (GameLinked) {
        GameWnd = FindOwnedBy(kGameTitle, game_process_, known_game_);
        if (GameWnd != kNoWindow) {
            signal_window = FindOwnedBy(kSignalTitle, game_process_, known_signal_);
        }
    } else {
        signal_window = FindGameAndSignal();
    }
    if (GameWnd != kNoWindow && (GameLinked || signal_window != kNoWindow)) {
        AdoptGameSpace();
    }
    WindowInfo info;
    if (signal_window != kNoWindow && windows_.Info(signal_window, info)) {
        signal = Signal{info.window.left, info.window.top};
    }
    return signal_window;
}

// The signal carries commands that take the display, so the game is the "Tolvera" window
// whose own process also owns a signal window; another program's window of either title is
// passed by. With no signal window anywhere the game window is the first one found.
WindowHandle TMainForm::FindGameAndSignal() {
    const WindowHandle first = windows_.FindTopLevel(kGameClass, kGameTitle);
    GameWnd = first;
    if (first == kNoWindow) {
        known_game_ = KnownOwner{};
    }
    WindowHandle candidate = first;
    for (int i = 0; i < kMaxCandidates && candidate != kNoWindow; ++i) {
        const WindowHandle signal_window =
            FindOwnedBy(kSignalTitle, ProcessOf(candidate, known_game_), known_signal_);
        if (signal_window != kNoWindow) {
            GameWnd = candidate;
            return signal_window;
        }
        candidate = windows_.FindChild(kNoWindow, candidate, kGameClass, kGameTitle);
    }
    return kNoWindow;
}

WindowHandle TMainForm::FindOwnedBy(const wchar_t* title, std::uint32_t process,
                                    KnownOwner& known) {
    if (process == 0) {
        return kNoWindow;
    }
    WindowHandle candidate = windows_.FindTopLevel(kGameClass, title);
    if (candidate == kNoWindow) {
        known = KnownOwner{};
    }
    for (int i = 0; i < kMaxCandidates && candidate != kNoWindow; ++i) {
        if (ProcessOf(candidate, known) == process) {
            return candidate;
        }
        candidate = windows_.FindChild(kNoWindow, candidate, kGameClass, title);
    }
    return kNoWindow;
}

// A handle names one window for as long as that window exists, so the same handle found
// again names the same window and the same owner. Windows and Wine give a window slot a new
// upper word each time they reuse it; a destroyed window's handle could come back for another
// window only after 65535 reuses of its slot, and then only for a window of the same class
// and title. The owner of a handle that a lookup no longer finds is forgotten.
std::uint32_t TMainForm::ProcessOf(WindowHandle window, KnownOwner& known) {
    if (economies_.known_owners && window != kNoWindow && window == known.window) {
        return known.process;
    }
    known = KnownOwner{window, windows_.WindowProcess(window)};
    return known.process;
}

// On a scaled desktop Windows converts every coordinate that passes between DPI awarenesses, and
// rounds: the game's signal at a left of 1 reads as 2 at 150 % to a program more aware than the
// game, and as 0 at 250 % to one less aware, and a placement gives the game another size than
// asked. In the game window's own space the signal, the screen, the frame metrics and the
// placements are the game's numbers. A tick runs in the main window's procedure, and so in the
// main window's space, which start-up makes the game window's; a window's awareness is fixed
// when it is made, so each new game window is asked once, and only one of another space (an
// impostor at start-up, a game that made its window again) is taken in every tick.
void TMainForm::AdoptGameSpace() {
    if (GameWnd != space_of_) {
        space_of_ = GameWnd;
        if (!tick_space_.has_value()) {
            tick_space_ = dpi_.ThreadContext();
        }
        const DpiContext context = dpi_.WindowContext(GameWnd);
        own_space_ = context != *tick_space_ ? context : kNoDpiContext;
    }
    if (own_space_ != kNoDpiContext) {
        dpi_.AdoptThreadContext(own_space_);
    }
}

// Windows offers no scale above 100 % at 800 x 600, so there the game's pixels are the
// screen's; Wine 10 keeps the scale at every mode, and an unaware game sees the 800 x 600 screen
// as 533 x 400 at 150 %. The fullscreen client area is the screen as the game sees it, and the
// renewal's width is the game's width of it. Read in the screen's own pixels too, it is the
// fullscreen mode's share of what the game sees, so that a screen that stayed another width
// after the mode was set is not taken for the fullscreen one.
void TMainForm::MeasureFullscreenScreen() {
    const DpiContext space =
        own_space_ != kNoDpiContext ? own_space_ : tick_space_.value_or(kNoDpiContext);
    ScreenSize game = ReadScreenSize();
    ScreenSize screen = game;
    // Under Wine a process's metrics follow a change of mode a moment after it, and a pair read
    // across that moment would take two modes' sizes for the scale: the game's space is read on
    // both sides of the screen's, and a pair is kept only where it stayed the same.
    bool steady = space == kNoDpiContext;
    for (int attempt = 0; !steady && attempt < kScreenReadAttempts; ++attempt) {
        if (!dpi_.AdoptThreadContext(kScreenPixelsContext)) {
            screen = game;
            steady = true;
            break;
        }
        screen = ReadScreenSize();
        dpi_.AdoptThreadContext(space);
        const ScreenSize again = ReadScreenSize();
        steady = again == game;
        game = again;
    }
    if (!steady || game.cx <= 0 || game.cy <= 0 || screen.cx <= 0 || screen.cy <= 0) {
        return;
    }
    fullscreen_client_ = Rect{0, 0, Scale(kClientWidth, game.cx, screen.cx),
                              Scale(kClientHeight, game.cy, screen.cy)};
}

TMainForm::ScreenSize TMainForm::ReadScreenSize() {
    return ScreenSize{windows_.Metric(SystemMetric::CxScreen),
                      windows_.Metric(SystemMetric::CyScreen)};
}

bool TMainForm::Requests(const std::optional<Signal>& signal) {
    if (!signal.has_value()) {
        return true;
    }
    if (signal->left == 1 && !FullscreenOn) {
        if (InitDirectDraw(GameWnd, kFullscreen, kSetFullscreenOn) < 0) {
            application_.ShowMessage(kInitErrorText);
            application_.Halt();
            ended_ = true;
            return false;
        }
        setGameFormPos(kFullscreen, kActivate);
    }
    if (signal->left == 0 && FullscreenOn) {
        FreeDirectDraw();
        InitDirectDraw(GameWnd, kWindowed, kSetFullscreenOn);
        setGameFormPos(kWindowed, kActivate);
    }
    return true;
}

// The gate of the focus decisions is closed while the game is not held fullscreen, and the
// flag cannot change before the gate without a wait, which only a held game has. With the game
// window itself in front neither the taskbar nor its Start button can be that window.
TMainForm::Foreground TMainForm::LookUpForeground() {
    Foreground seen{};
    if (economies_.needed_lookups && !FullscreenOn) {
        return seen;
    }
    seen.window = windows_.Foreground();
    if (economies_.needed_lookups && seen.window == GameWnd && GameWnd != kNoWindow) {
        return seen;
    }
    seen.taskbar = windows_.FindTopLevel(kTaskbarClass, nullptr);
    seen.start_button = windows_.FindChild(seen.taskbar, kNoWindow, kStartButtonClass, nullptr);
    return seen;
}

// The foreground, taskbar and Start button are those seen before the wait; the flags and
// GameWnd are read as the wait left them.
void TMainForm::FocusDecisions(const Foreground& seen, const std::optional<Signal>& signal,
                               bool wrong_mode) {
    if (!FullscreenOn || !GameLinked || seen.window == seen.taskbar ||
        seen.window == seen.start_button) {
        return;
    }
    const bool may_replace = signal.has_value() && signal->top == 0;
    if (seen.window == GameWnd) {
        if (GameHidden) {
            gameShow();  // row 1: the game is back in front
        } else if (windows_.Metric(SystemMetric::CxScreen) != fullscreen_client_.right ||
                   wrong_mode) {
            if (RenewalDue()) {
                gameShow();  // row 2: someone changed the mode, if only its depth; renew it
            }
        } else if (may_replace) {
            KeepGameFormPos();  // row 3: keep the fullscreen placement
        }
        // row 4: re-placement forbidden, nothing to do
    } else if (!GameHidden) {
        gameHide();  // row 5: another window is in front
    } else if (may_replace && windows_.ActiveWindow() == GameWnd) {
        setGameFormPos(kFullscreen, kActivate);  // row 6: hidden, yet the game is the active window
    }
    // row 7: hidden and staying so
}

bool TMainForm::RenewalDue() {
    return !last_show_.has_value() || application_.Now() - *last_show_ >= kRenewalSpacing;
}

HResult TMainForm::InitDirectDraw(WindowHandle handle, bool fullscreen_, bool _set_value) {
    FDD7.reset();
    const HResult created = display_.Create(FDD7);
    if (created != kDdOk) {
        FDD7.reset();
        return created;
    }
    HResult result = kDdOk;
    if (fullscreen_) {
        result = FDD7->SetCooperativeLevel(handle, kDdsclFullscreen | kDdsclExclusive);
        if (result != kDdOk) {
            return result;
        }
        result = FDD7->SetDisplayMode(kFullscreenWidth, kFullscreenHeight, kFullscreenBpp,
                                      kFullscreenRefresh, 0);
        if (result == kDdOk) {
            MeasureFullscreenScreen();
        }
    } else {
        result = FDD7->SetCooperativeLevel(handle, kDdsclNormal);
    }
    if (_set_value) {
        FullscreenOn = fullscreen_;
        SyncDisplayRequest();
    }
    return result;
}

void TMainForm::FreeDirectDraw() {
    FDD7.reset();
}

// Waits without spinning while the level is lost, and gives up where waiting cannot help:
// no object to test, a mode that only a new object can cure, the game gone (so that the
// termination check still ends the manager), or the application terminating.
HResult TMainForm::CheckCooperativeLevel() {
    if (!FDD7) {
        return kDdOk;
    }
    HResult result = FDD7->TestCooperativeLevel();
    for (int tests = 1; result != kDdOk && result != kDdErrWrongMode; ++tests) {
        waited_ = true;
        application_.WaitForMessage(kTickPeriod);
        if (ended_) {
            break;
        }
        application_.ProcessMessages();
        if (ended_ || application_.Terminated() || !FDD7 ||
            (tests % kGameLookEvery == 0 && (GameWindowGone() || PlayerLeft()))) {
            break;
        }
        result = FDD7->TestCooperativeLevel();
    }
    return result;
}

// A game window that has gone is gone for the rest of the tick: nothing more is asked of its
// handle, and the termination check of the same tick ends the run.
bool TMainForm::GameWindowGone() {
    if (FindOwnedBy(kGameTitle, game_process_, known_game_) != kNoWindow) {
        return false;
    }
    GameWnd = kNoWindow;
    return true;
}

// A DirectDraw that drops the exclusive level while its window is not in front, as Windows'
// does in the window's own process, would hold the wait for as long as the player stays away;
// only the focus decisions give the display back then. Looked up as the foreground lookup
// does, and kept for the decisions.
bool TMainForm::PlayerLeft() {
    Foreground now{windows_.Foreground(), kNoWindow, kNoWindow};
    if (now.window == GameWnd) {
        return false;
    }
    now.taskbar = windows_.FindTopLevel(kTaskbarClass, nullptr);
    now.start_button = windows_.FindChild(now.taskbar, kNoWindow, kStartButtonClass, nullptr);
    if (now.window == now.taskbar || now.window == now.start_button) {
        return false;
    }
    left_for_ = now;
    return true;
}

// Each call of a re-placement is answered by the game's own thread, which a busy game keeps
// waiting, and under Wine, which has no foreground lock, a re-placement that began just before
// the player switched away takes the foreground back. While the window already stands where
// the calls would put it they change nothing. A tick whose wait handled messages has an older
// foreground than the window's, so it re-places.
void TMainForm::KeepGameFormPos() {
    WindowInfo info;
    if (economies_.settled_placement && !waited_ && windows_.Info(GameWnd, info) &&
        (AwaitingGame(info) || GameFormPosSettled(info))) {
        return;
    }
    setGameFormPos(kFullscreen, kActivate);
}

// The last placement is still to be carried out by the game's thread: asking again would only
// pile the same request up in front of a game that does not answer.
bool TMainForm::AwaitingGame(const WindowInfo& info) {
    return pending_ && pending_->window == GameWnd && info == pending_->asked && !Answered();
}

// Whether the game's thread has taken what the last placement asked of it. A window that has
// changed since says so; one that stands as it stood then may have been put back by someone
// else, so the thread is asked, as rarely as kAnswerLookEvery allows: for one that does not
// answer each question waits a tick period, and queues a message the game takes later.
bool TMainForm::Answered() {
    if (pending_->answered) {
        return true;
    }
    const std::chrono::milliseconds now = application_.Now();
    if (pending_->asked_game_at && now - *pending_->asked_game_at < kAnswerLookEvery) {
        return false;
    }
    pending_->asked_game_at = now;
    pending_->answered = windows_.Answers(GameWnd);
    return pending_->answered;
}

bool TMainForm::GameFormPosSettled(const WindowInfo& info) {
    if (info.client != fullscreen_client_ || (info.style & kWsVisible) == 0 ||
        (info.style & (kWsMinimize | kWsMaximize)) != 0 || (info.ex_style & kWsExTopmost) == 0) {
        return false;
    }
    return windows_.WindowAbove(GameWnd) == kNoWindow;
}

TMainForm::Frame TMainForm::MetricFrame() {
    FrameCX = windows_.Metric(SystemMetric::CxDlgFrame);
    FrameCY = windows_.Metric(SystemMetric::CyDlgFrame);
    CaptionCY = windows_.Metric(SystemMetric::CyCaption);
    return Frame{FrameCX, FrameCY + CaptionCY, FrameCX, FrameCY};
}

TMainForm::Frame TMainForm::FrameOf(const WindowInfo& info) {
    return Frame{info.client.left - info.window.left, info.client.top - info.window.top,
                 info.window.right - info.client.right, info.window.bottom - info.client.bottom};
}

Rect TMainForm::GameFormRect(bool fullscreen, const Frame& frame) const {
    const int width =
        (fullscreen ? fullscreen_client_.right : kClientWidth) + frame.left + frame.right;
    const int height =
        (fullscreen ? fullscreen_client_.bottom : kClientHeight) + frame.top + frame.bottom;
    const int x = fullscreen ? -frame.left : kWindowedX;
    const int y = fullscreen ? -frame.top : kWindowedY;
    return Rect{x, y, x + width, y + height};
}

// The client area goes where it belongs by the frame the window has when it is placed, which
// need not be the frame the metrics describe: Wine's DirectDraw takes frame and caption off at
// the exclusive level, and a window of another style has another frame. Only a minimized
// window's frame cannot be read; it is placed by the metrics.
void TMainForm::setGameFormPos(bool fullscreen, bool activate) {
    const Frame metric_frame = MetricFrame();
    WindowInfo info;
    const bool found = windows_.Info(GameWnd, info);
    const bool minimized = found && (info.style & kWsMinimize) != 0;
    const Frame frame = found && !minimized ? FrameOf(info) : metric_frame;
    PlaceGame(fullscreen, GameFormRect(fullscreen, frame));
    if (activate) {
        windows_.Show(GameWnd, ShowCommand::Restore);
        windows_.BringToForeground(GameWnd);
    }
    // One that found the window where it belongs changed nothing, and leaves the look at an
    // earlier one of the same placement as it is.
    if (found && !GameFormPosReached(info, fullscreen)) {
        const bool restoring = activate && (info.style & (kWsMinimize | kWsMaximize)) != 0;
        // The placement itself asks the game's thread, so the next question waits as long as
        // any other: a game that answers has carried it out by then and is asked nothing.
        pending_ = PendingPlacement{.window = GameWnd,
                                    .fullscreen = fullscreen,
                                    .activate = activate,
                                    .asked = info,
                                    .frame = frame,
                                    .restoring = restoring,
                                    .retries = kPlacementRetries,
                                    .asked_game_at = application_.Now()};
    } else if (!found || (pending_ && pending_->fullscreen != fullscreen)) {
        pending_.reset();
    }
}

// The game's thread carries a placement out when it next takes its messages, which for a game
// that does not answer is long after it was asked for. By then the window need not have the
// frame it was placed by (under Wine, DirectDraw's own thread changes it, and that thread's
// change can come just after the placement once the game answers again), and a restore takes a
// minimized or maximized window back where it stood before. So a placement is looked at until
// it has held for kPlacementSettle, and made again where the window came back from a restore,
// or has another frame, and is not where it belongs. Where it has only moved, the game moved
// it, and that is the signal's to allow.
void TMainForm::FollowUpGameFormPos() {
    if (!pending_) {
        return;
    }
    WindowInfo now;
    if (pending_->window != GameWnd || !windows_.Info(GameWnd, now)) {
        pending_.reset();
        return;
    }
    if (GameFormPosReached(now, pending_->fullscreen)) {
        pending_->answered = true;
        if (!pending_->reached_at) {
            pending_->reached_at = application_.Now();
        } else if (application_.Now() - *pending_->reached_at >= kPlacementSettle) {
            pending_.reset();
        }
        return;
    }
    pending_->reached_at.reset();
    // Standing where it stood, the window has not taken the request, or has been put back since.
    // Its style alone may have changed meanwhile (under Wine, DirectDraw's thread gives the
    // caption back), and its client area is then not yet recomputed: no frame can be read yet.
    const bool unchanged = now.window == pending_->asked.window;
    if (unchanged && !Answered()) {
        return;
    }
    if (!unchanged && !pending_->restoring &&
        ((now.style & kWsMinimize) != 0 || FrameOf(now) == pending_->frame)) {
        pending_.reset();  // minimized, or moved with its frame: the game's or the player's doing
        return;
    }
    if (pending_->retries == 0) {
        pending_.reset();
        return;
    }
    const int retries = pending_->retries - 1;
    setGameFormPos(pending_->fullscreen, pending_->activate);
    if (pending_) {
        pending_->retries = retries;
    }
}

bool TMainForm::GameFormPosReached(const WindowInfo& info, bool fullscreen) const {
    if ((info.style & (kWsMinimize | kWsMaximize)) != 0) {
        return false;
    }
    if (fullscreen) {
        return info.client == fullscreen_client_;
    }
    return info.window.left == kWindowedX && info.window.top == kWindowedY &&
           info.client.right - info.client.left == kClientWidth &&
           info.client.bottom - info.client.top == kClientHeight;
}

void TMainForm::PlaceGame(bool fullscreen, const Rect& rect) {
    // Not HWND_TOP for the windowed placement: that would leave the windowed game above every
    // other window, topmost since its fullscreen placement.
    windows_.Place(GameWnd, fullscreen ? ZOrder::TopMost : ZOrder::NoTopMost, rect.left, rect.top,
                   rect.right - rect.left, rect.bottom - rect.top);
}

void TMainForm::gameHide() {
    FreeDirectDraw();
    InitDirectDraw(GameWnd, kWindowed, kKeepFullscreenOn);
    windows_.Show(GameWnd, ShowCommand::Minimize);
    pending_.reset();
    GameHidden = true;
    SyncDisplayRequest();
}

void TMainForm::gameShow() {
    FreeDirectDraw();
    InitDirectDraw(GameWnd, kFullscreen, kKeepFullscreenOn);
    setGameFormPos(kFullscreen, kActivate);
    windows_.Activate(GameWnd);
    GameHidden = false;
    SyncDisplayRequest();
    last_show_ = application_.Now();
}

void TMainForm::ProssesSysMessage(const Message& Msg, bool& Handle) {
    if (!FullscreenOn) {
        return;
    }
    if (GameHidden) {
        return;
    }
    Handle = Msg.message == kWmSysCommand && Msg.wparam == kScScreenSave;
}

// The screen-saver command goes to the foreground window, the game's, so dropping it from
// this queue alone rarely keeps the screen saver away; while the guard is active the manager
// also asks the system to keep the display on.
void TMainForm::SyncDisplayRequest() {
    const bool wanted = ScreenSaverGuardActive() && !ended_;
    if (wanted != display_request_on_) {
        display_request_on_ = wanted;
        power_.KeepDisplayOn(wanted);
    }
}

}  // namespace tolvera
