#include "win32/display.h"

#include <ddraw.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <new>
#include <utility>

#include "core/identities.h"
#include "win32/handles.h"
#include "win32/hwnd.h"

namespace tolvera::win32 {
namespace {

class Win32DisplayObject final : public DisplayObject {
public:
    explicit Win32DisplayObject(ComRef<IDirectDraw7> object) : object_(std::move(object)) {}

    HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
        return object_->SetCooperativeLevel(ToHwnd(window), flags);
    }
    HResult SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                           std::uint32_t refresh, std::uint32_t flags) override {
        return object_->SetDisplayMode(width, height, bpp, refresh, flags);
    }
    HResult TestCooperativeLevel() override { return object_->TestCooperativeLevel(); }

private:
    ComRef<IDirectDraw7> object_;
};

// Under Wine, with its default (OpenGL) Direct3D renderer, DirectDraw cannot draw into a
// window of another process. For an object whose level names the game's window it then leaves
// a window on its rendering thread that never handles messages, and every display mode change
// made by anyone in the next 5 s waits 4 s on it for the WM_DISPLAYCHANGE broadcast: the
// manager's own SetDisplayMode, and so each fullscreen request, return and renewal, included.
// So that nothing waits:
// - the normal level names no window; Wine then draws to a hidden window of its own in this
//   process, which answers, and the game's window is not needed at that level;
// - the object sets the fullscreen mode before it takes the exclusive level, while it has no
//   such window (Wine lets an object without a level set the mode); the SetDisplayMode after
//   the level then finds the mode set and returns at once, and releasing the object gives the
//   desktop's mode back as before. Should the level be refused, the desktop's mode is put back
//   at once, as Windows would never have left it.
// Taking and giving up the exclusive level, Wine changes the game window's style and place
// from a thread of its own ("wined3d_set_window_state"), which it does not wait for; the object
// waits for it, or that thread's change could come after the manager's own placement and undo
// it. At the level Wine makes the game window a popup (no frame, no caption), and on release
// gives its style back only if the window is as minimized or maximized as when the level was
// taken; after a switch away and back it is not, and the game would stay without its frame.
// The object gives the style back itself then.
class WineDisplayObject final : public DisplayObject {
public:
    explicit WineDisplayObject(std::unique_ptr<DisplayObject> object)
        : object_(std::move(object)) {}
    WineDisplayObject(const WineDisplayObject&) = delete;
    WineDisplayObject& operator=(const WineDisplayObject&) = delete;
    ~WineDisplayObject() override {
        object_.reset();
        if (styled_ != nullptr) {
            AwaitWindowStateThreads();
            GiveStyleBack();
        }
    }

    HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
        if ((flags & DDSCL_EXCLUSIVE) == 0) {
            return object_->SetCooperativeLevel(kNoWindow, flags);
        }
        const HWND game = ToHwnd(window);
        const LONG style = GetWindowLongW(game, GWL_STYLE);
        const LONG ex_style = GetWindowLongW(game, GWL_EXSTYLE);
        const bool mode_set =
            object_->SetDisplayMode(kFullscreenWidth, kFullscreenHeight, kFullscreenBpp,
                                    kFullscreenRefresh, 0) == DD_OK;
        const HResult result = object_->SetCooperativeLevel(window, flags);
        AwaitWindowStateThreads();
        if (result != DD_OK) {
            if (mode_set) {
                ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
            }
            return result;
        }
        styled_ = game;
        style_ = style;
        ex_style_ = ex_style;
        return result;
    }

    HResult SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                           std::uint32_t refresh, std::uint32_t flags) override {
        return object_->SetDisplayMode(width, height, bpp, refresh, flags);
    }

    HResult TestCooperativeLevel() override { return object_->TestCooperativeLevel(); }

private:
    // A game that does not answer holds the manager's own placement just as long.
    static constexpr ULONGLONG kWindowStateWaitMs = 500;

    // Wine's popup style for a window of style `style`.
    static LONG PopupStyle(LONG style) {
        return (style | WS_POPUP | WS_SYSMENU) & ~(WS_CAPTION | WS_THICKFRAME);
    }

    // Until Wine's threads that change the game window's style and place have ended.
    static void AwaitWindowStateThreads() {
        using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
        const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "GetThreadDescription")));
        const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        if (describe == nullptr || snapshot.get() == INVALID_HANDLE_VALUE) {
            return;
        }
        const ULONGLONG deadline = GetTickCount64() + kWindowStateWaitMs;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot.get(), &entry); more;
             more = Thread32Next(snapshot.get(), &entry)) {
            if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
                continue;
            }
            const UniqueHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION,
                                                 FALSE, entry.th32ThreadID));
            PWSTR name = nullptr;
            if (!thread || FAILED(describe(thread.get(), &name)) || name == nullptr) {
                continue;
            }
            const bool window_state = lstrcmpW(name, L"wined3d_set_window_state") == 0;
            LocalFree(name);
            const ULONGLONG now = GetTickCount64();
            if (window_state && now < deadline) {
                WaitForSingleObject(thread.get(), static_cast<DWORD>(deadline - now));
            }
        }
    }

    // Only where Wine did not: the window still has Wine's popup style, whatever its show
    // state now. What the game itself did to its style meanwhile is left alone.
    void GiveStyleBack() const {
        constexpr LONG kShowState = WS_MINIMIZE | WS_MAXIMIZE | WS_VISIBLE;
        const LONG style = GetWindowLongW(styled_, GWL_STYLE);
        const LONG ex_style = GetWindowLongW(styled_, GWL_EXSTYLE);
        constexpr LONG kFrameExStyle = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
        const bool popup =
            (style & ~kShowState) == (PopupStyle(style_) & ~kShowState) &&
            (ex_style & ~WS_EX_TOPMOST) == (ex_style_ & ~(kFrameExStyle | WS_EX_TOPMOST));
        if (!popup || style_ == PopupStyle(style_)) {
            return;
        }
        SetWindowLongW(styled_, GWL_STYLE, (style_ & ~kShowState) | (style & kShowState));
        SetWindowLongW(styled_, GWL_EXSTYLE,
                       (ex_style_ & ~WS_EX_TOPMOST) | (ex_style & WS_EX_TOPMOST));
        SetWindowPos(styled_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    std::unique_ptr<DisplayObject> object_;
    // The window the exclusive level was taken on, and its style then.
    HWND styled_ = nullptr;
    LONG style_ = 0;
    LONG ex_style_ = 0;
};

static_assert(DDSCL_FULLSCREEN == kDdsclFullscreen);
static_assert(DDSCL_EXCLUSIVE == kDdsclExclusive);
static_assert(DDSCL_NORMAL == kDdsclNormal);
static_assert(DD_OK == kDdOk);
static_assert(DDERR_WRONGMODE == kDdErrWrongMode);
static_assert(DDERR_NOEXCLUSIVEMODE == kDdErrNoExclusiveMode);
static_assert(DDERR_EXCLUSIVEMODEALREADYSET == kDdErrExclusiveModeAlreadySet);
static_assert(DDERR_INVALIDMODE == kDdErrInvalidMode);
static_assert(DDERR_NODIRECTDRAWHW == kDdErrNoDirectDrawHw);
static_assert(E_FAIL == kEFail);
static_assert(E_NOTIMPL == kENotImpl);

}  // namespace

HResult Win32DisplayDriver::Create(std::unique_ptr<DisplayObject>& out) {
    void* created = nullptr;
    const HRESULT result = DirectDrawCreateEx(nullptr, &created, IID_IDirectDraw7, nullptr);
    ComRef<IDirectDraw7> object(static_cast<IDirectDraw7*>(created));
    if (result != DD_OK) {
        return result;
    }
    // The manager does not throw: an object it cannot allocate is a failed creation.
    out.reset(new (std::nothrow) Win32DisplayObject(std::move(object)));
    if (out && under_wine_) {
        out.reset(new (std::nothrow) WineDisplayObject(std::move(out)));
    }
    return out ? DD_OK : E_OUTOFMEMORY;
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tolvera::win32
