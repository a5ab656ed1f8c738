/*
 * Makes DirectDraw 7 objects and passes each operation on them straight to the COM interface.
 * Create gives the caller sole ownership of a wrapper, and destroying the wrapper releases the
 * interface it holds. Flags go in and results come out as the same numbers, without translation,
 * which holds only while the asserted constants agree with ddraw.h.
 */
#include "win32/display.h"

#include <ddraw.h>
#include <windows.h>

#include <new>
#include <utility>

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

// A portable constant that differed from the SDK's would compile and then be misread at run time,
// so the build stops here instead.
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
static_assert(E_OUTOFMEMORY == kEOutOfMemory);

}  // namespace

HResult Win32DisplayDriver::Create(std::unique_ptr<DisplayObject>& out) {
    void* created = nullptr;
    const HRESULT result = DirectDrawCreateEx(nullptr, &created, IID_IDirectDraw7, nullptr);
    // Ownership is taken before the result is tested, so every return below releases what was
    // created; a null pointer is simply not released.
    ComRef<IDirectDraw7> object(static_cast<IDirectDraw7*>(created));
    if (result != DD_OK) {
        return result;
    }
    // The manager does not throw: an object it cannot allocate is a failed creation.
    out.reset(new (std::nothrow) Win32DisplayObject(std::move(object)));
    // When the allocation gave null the wrapper's constructor did not run, so object still owns
    // the interface and releases it on return.
    return out ? DD_OK : E_OUTOFMEMORY;
}

}  // namespace tolvera::win32
