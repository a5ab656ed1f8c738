// A test-only ddraw.dll: DirectDrawCreateEx passes on to the system's DirectDraw, loaded by
// its full path, and wraps the IDirectDraw7 object so that a test can make creation, the
// cooperative levels, the display mode or the level test fail on command. Never shipped.
#include <ddraw.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "common/fake_ddraw_control.h"
#include "common/handles.h"

using Microsoft::WRL::ComPtr;
using tolvera::wine::FakeDdrawControl;
using tolvera::wine::kEveryCall;

namespace {

using CreateExFunction = HRESULT(WINAPI*)(GUID*, void**, REFIID, IUnknown*);

// The block is opened once, on the first call, and the static holds it from then on. Null means
// that the variable was not set or that Open gave an empty block; DirectDrawCreateEx then passes
// the system's object on without a wrapper.
FakeDdrawControl* Control() {
    static const tolvera::wine::SharedBlock<FakeDdrawControl> block = [] {
        wchar_t name[256] = {};
        // Read only while the static is being set up, so the variable has to be in the environment
        // before this process first calls DirectDrawCreateEx.
        if (GetEnvironmentVariableW(tolvera::wine::kFakeDdrawControlVariable, name, 256) == 0) {
            return tolvera::wine::SharedBlock<FakeDdrawControl>{};
        }
        return tolvera::wine::SharedBlock<FakeDdrawControl>::Open(name);
    }();
    return block ? block.get() : nullptr;
}

// The answer to one call: `result`, when its count lets it through, or DD_OK to pass the
// call on. Counts the count down.
LONG TakeAnswer(const volatile LONG& result, volatile LONG& count) {
    // Read once, so that the value tested and the value returned are the same even when the test
    // changes the block in between.
    const LONG answer = result;
    if (answer == DD_OK) {
        return DD_OK;
    }
    for (;;) {
        const LONG left = count;
        // Compared before the test for a used-up count, so this value is never counted down and
        // the answer holds until the test changes it.
        if (left == kEveryCall) {
            return answer;
        }
        if (left <= 0) {
            return DD_OK;
        }
        // The exchange succeeds only when the count is still what was read; otherwise the loop
        // reads it again. With a count of 1 and two callers at once, one takes it to 0 and gets
        // the answer, while the other then reads 0 and gets DD_OK.
        if (InterlockedCompareExchange(&count, left - 1, left) == left) {
            return answer;
        }
    }
}

// The system's ddraw.dll, not this one: a bare name would find this dll again.
CreateExFunction SystemCreateEx() {
    // Loaded once and kept, so that the function pointer returned below stays valid. A failed load
    // is kept as well: later calls return null without trying again.
    static const tolvera::wine::UniqueLibrary library = [] {
        wchar_t folder[MAX_PATH] = {};
        GetSystemDirectoryW(folder, MAX_PATH);
        return tolvera::wine::UniqueLibrary(
            LoadLibraryW((std::wstring(folder) + L"\\ddraw.dll").c_str()));
    }();
    if (!library) {
        return nullptr;
    }
    // The cast goes through void* because GCC warns about a direct cast between unrelated function
    // types. A missing export gives null, which the caller treats like a library that did not
    // load.
    return reinterpret_cast<CreateExFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "DirectDrawCreateEx")));
}

// COM interfaces have no virtual destructor; the object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeDirectDraw7 final : public IDirectDraw7 {
public:
    // Takes over the caller's reference to the real object. The new wrapper already counts one
    // reference, so whoever creates it hands it out without calling AddRef.
    FakeDirectDraw7(ComPtr<IDirectDraw7> inner, FakeDdrawControl& control)
        : inner_(std::move(inner)), control_(control) {
        InterlockedIncrement(&control_.objects_alive);
    }
    FakeDirectDraw7(const FakeDirectDraw7&) = delete;
    FakeDirectDraw7& operator=(const FakeDirectDraw7&) = delete;
    // The count of living objects falls before inner_ lets go of the real object, because members
    // are destroyed after this body has run.
    ~FakeDirectDraw7() { InterlockedDecrement(&control_.objects_alive); }

    STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // Only these two interfaces lead back to the wrapper. Any other one comes from the real
        // object, and calls made through it are neither counted nor steered by the control block.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectDraw7)) {
            AddRef();
            *out = static_cast<IDirectDraw7*>(this);
            return S_OK;
        }
        return inner_->QueryInterface(riid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    STDMETHOD_(ULONG, Release)() override {
        // The new count is kept in a local because references_ is gone once the object has deleted
        // itself.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) override {
        const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
        // Counted before any answer is chosen, so the test also sees the attempts that fail on its
        // command.
        InterlockedIncrement(exclusive ? &control_.exclusive_levels : &control_.normal_levels);
        // These results have no count beside them, unlike those that go through TakeAnswer: a
        // level keeps failing for as long as the test leaves its result set.
        const LONG answer =
            exclusive ? control_.exclusive_level_result : control_.normal_level_result;
        if (answer != DD_OK) {
            return answer;
        }
        const HRESULT result = inner_->SetCooperativeLevel(window, flags);
        // Only a level that the real object accepted changes the remembered window. A normal level
        // clears it, which ends the made-up losses in TestCooperativeLevel; a failed call leaves
        // the earlier window in place.
        if (SUCCEEDED(result)) {
            exclusive_window_ = exclusive ? window : nullptr;
        }
        return result;
    }
    STDMETHOD(SetDisplayMode)
    (DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) override {
        InterlockedIncrement(&control_.display_modes);
        if (control_.display_mode_result != DD_OK) {
            return control_.display_mode_result;
        }
        const HRESULT result = inner_->SetDisplayMode(width, height, bpp, refresh, flags);
        if (SUCCEEDED(result)) {
            // Read after the real mode change, so foreign changes counted up to now are not held
            // against this object. Only a later one makes TestCooperativeLevel report a wrong
            // mode.
            mode_set_after_ = control_.foreign_mode_changes;
        }
        return result;
    }
    // The first answer that applies wins: the one commanded by the test, then a lost exclusive
    // mode, then a foreign display mode, and last what the real object says.
    STDMETHOD(TestCooperativeLevel)() override {
        InterlockedIncrement(&control_.tests);
        if (const LONG answer = TakeAnswer(control_.test_level_result, control_.test_level_count);
            answer != DD_OK) {
            return answer;
        }
        if (exclusive_window_ != nullptr) {
            // The loss is worked out afresh in each call, so it ends by itself when the exclusive
            // window is in the foreground again.
            if (control_.lost_while_away != 0 && GetForegroundWindow() != exclusive_window_) {
                InterlockedIncrement(&control_.lost_answers);
                return DDERR_NOEXCLUSIVEMODE;
            }
            // The first test keeps out -1, which would otherwise be below a count of 0. With the
            // mode set at count 2, a count of 2 passes on to the real object and a count of 3
            // gives DDERR_WRONGMODE until this object sets its mode again.
            if (mode_set_after_ >= 0 && mode_set_after_ < control_.foreign_mode_changes) {
                InterlockedIncrement(&control_.wrong_mode_answers);
                return DDERR_WRONGMODE;
            }
        }
        return inner_->TestCooperativeLevel();
    }

    // From here on the methods hand their arguments and results straight through. Surfaces,
    // clippers and palettes made this way are the real object's own and carry no wrapper.
    STDMETHOD(Compact)() override { return inner_->Compact(); }
    STDMETHOD(CreateClipper)(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override {
        return inner_->CreateClipper(flags, clipper, outer);
    }
    STDMETHOD(CreatePalette)
    (DWORD flags, LPPALETTEENTRY colors, LPDIRECTDRAWPALETTE* palette, IUnknown* outer) override {
        return inner_->CreatePalette(flags, colors, palette, outer);
    }
    STDMETHOD(CreateSurface)
    (LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) override {
        return inner_->CreateSurface(desc, surface, outer);
    }
    STDMETHOD(DuplicateSurface)
    (LPDIRECTDRAWSURFACE7 surface, LPDIRECTDRAWSURFACE7* duplicate) override {
        return inner_->DuplicateSurface(surface, duplicate);
    }
    STDMETHOD(EnumDisplayModes)
    (DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context, LPDDENUMMODESCALLBACK2 callback) override {
        return inner_->EnumDisplayModes(flags, desc, context, callback);
    }
    STDMETHOD(EnumSurfaces)
    (DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
     LPDDENUMSURFACESCALLBACK7 callback) override {
        return inner_->EnumSurfaces(flags, desc, context, callback);
    }
    STDMETHOD(FlipToGDISurface)() override { return inner_->FlipToGDISurface(); }
    STDMETHOD(GetCaps)(LPDDCAPS driver, LPDDCAPS hel) override {
        return inner_->GetCaps(driver, hel);
    }
    STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC2 desc) override {
        return inner_->GetDisplayMode(desc);
    }
    STDMETHOD(GetFourCCCodes)(LPDWORD count, LPDWORD codes) override {
        return inner_->GetFourCCCodes(count, codes);
    }
    STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE7* surface) override {
        return inner_->GetGDISurface(surface);
    }
    STDMETHOD(GetMonitorFrequency)(LPDWORD frequency) override {
        return inner_->GetMonitorFrequency(frequency);
    }
    STDMETHOD(GetScanLine)(LPDWORD line) override { return inner_->GetScanLine(line); }
    STDMETHOD(GetVerticalBlankStatus)(WINBOOL* in_blank) override {
        return inner_->GetVerticalBlankStatus(in_blank);
    }
    STDMETHOD(Initialize)(GUID* guid) override { return inner_->Initialize(guid); }
    // Leaves mode_set_after_ alone, so the object is still judged by the count at its last
    // SetDisplayMode.
    STDMETHOD(RestoreDisplayMode)() override { return inner_->RestoreDisplayMode(); }
    STDMETHOD(WaitForVerticalBlank)(DWORD flags, HANDLE event) override {
        return inner_->WaitForVerticalBlank(flags, event);
    }
    STDMETHOD(GetAvailableVidMem)(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) override {
        return inner_->GetAvailableVidMem(caps, total, free);
    }
    STDMETHOD(GetSurfaceFromDC)(HDC dc, LPDIRECTDRAWSURFACE7* surface) override {
        return inner_->GetSurfaceFromDC(dc, surface);
    }
    STDMETHOD(RestoreAllSurfaces)() override { return inner_->RestoreAllSurfaces(); }
    STDMETHOD(GetDeviceIdentifier)(LPDDDEVICEIDENTIFIER2 identifier, DWORD flags) override {
        return inner_->GetDeviceIdentifier(identifier, flags);
    }
    STDMETHOD(StartModeTest)(LPSIZE modes, DWORD count, DWORD flags) override {
        return inner_->StartModeTest(modes, count, flags);
    }
    STDMETHOD(EvaluateMode)(DWORD flags, DWORD* timeout) override {
        return inner_->EvaluateMode(flags, timeout);
    }

private:
    ComPtr<IDirectDraw7> inner_;
    // Points into the shared block, which the static in Control() keeps open while objects use it.
    FakeDdrawControl& control_;
    volatile LONG references_ = 1;
    // Null until an exclusive level succeeds, and again after a normal one. It is only compared
    // with the foreground window.
    HWND exclusive_window_ = nullptr;
    // The foreign mode changes counted when this object last set its mode; -1 for never.
    LONG mode_set_after_ = -1;
};
#pragma GCC diagnostic pop

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI
    DirectDrawCreateEx(GUID* guid, void** out, REFIID iid, IUnknown* outer) {
    if (out == nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    *out = nullptr;
    FakeDdrawControl* control = Control();
    if (control != nullptr) {
        // Counts every attempt made while a control block is open, including those refused on
        // command.
        InterlockedIncrement(&control->creates);
        if (const LONG answer = TakeAnswer(control->create_result, control->create_count);
            answer != DD_OK) {
            return answer;
        }
    }
    // Comes after the commanded answer, so a creation that is told to fail does not load the
    // system's library.
    const CreateExFunction create = SystemCreateEx();
    if (create == nullptr) {
        return DDERR_NODIRECTDRAWSUPPORT;
    }
    // Without a control block there is nothing to steer by, and the wrapper implements only
    // IDirectDraw7; in both cases the caller gets the system's object itself.
    if (control == nullptr || !IsEqualGUID(iid, IID_IDirectDraw7)) {
        return create(guid, out, iid, outer);
    }
    ComPtr<IDirectDraw7> inner;
    const HRESULT created =
        create(guid, reinterpret_cast<void**>(inner.GetAddressOf()), iid, outer);
    // The caller's pointer is still null here, as it was set on entry.
    if (FAILED(created)) {
        return created;
    }
    *out = static_cast<IDirectDraw7*>(new FakeDirectDraw7(std::move(inner), *control));
    return created;
}
