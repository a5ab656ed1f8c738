// Heap allocations of the supervisor tick in its steady states. The global allocation
// functions are replaced by counting ones, and the platform below allocates nothing on the
// tick's paths (its one allocation, a new DirectDraw object, is left out of the count), so
// every allocation counted is the core's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "core/identities.h"
#include "core/main_form.h"
#include "records/record.h"

namespace {

// Both are atomic because the replaced functions serve the whole program, whatever thread
// allocates. Relaxed order is enough in Allocate, as the counter guards no other data.
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};

// Shared by the throwing and the nothrow forms, so both are counted alike. It must not allocate
// through operator new itself, or it would call itself again. A request is counted before malloc
// runs, so one that fails counts too.
void* Allocate(std::size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which operator new would have to report as a failure; one byte
    // gives a real block instead.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

// Replacements have to stand in the global namespace and have external linkage, so they sit
// between the two unnamed namespaces. They take effect for the test framework and the standard
// library as well, which is why counting is off except inside a CountingScope.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
// The blocks come from malloc, so every replaced form of delete has to give them back with free.
// Releases are not counted, and the sized forms have no use for the size.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace tolvera::bench {
namespace {

// %g drops trailing zeros, so a clean result reads "0" and one allocation in two ticks reads
// "0.5".
std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Each steady case's allocations per tick, in the order they ran; after the last case the
// worst of them goes to the report as one record.
std::vector<std::pair<std::string, double>> g_figures;

// Collects across the cases what no single case can know: TearDown runs once after the tests, when
// g_figures is filled.
class AllocationRecord : public ::testing::Environment {
public:
    void TearDown() override {
        // A run filtered down to other tests has no figures, and a record of 0 would then claim a
        // measurement that was not made.
        if (g_figures.empty()) {
            return;
        }
        double worst = 0;
        std::string states;
        for (const auto& [name, per_tick] : g_figures) {
            worst = std::max(worst, per_tick);
            // Builds the list for the record's note, such as "Windowed 0, FullscreenTopZero 0".
            states += (states.empty() ? "" : ", ") + name + " " + Figure(per_tick);
        }
        AddToRecordsFromEnvironment(Record{
            .key = "memory.allocations_per_tick",
            .figure = "Heap allocations per steady tick (host, counting allocator)",
            .value = worst,
            .unit = "allocations",
            .shown = Figure(worst),
            .target = "0",
            .limit = 0,
            .reference = "-",
            .note = "largest of " + std::to_string(g_figures.size()) + " states: " + states,
        });
    }
};

// Initialising this at namespace scope registers the environment before the tests are run.
// GoogleTest takes ownership of the object and deletes it, so the pointer is only there to have
// something to initialise.
[[maybe_unused]] const ::testing::Environment* const kAllocationRecord =
    ::testing::AddGlobalTestEnvironment(new AllocationRecord);

// Counts from its construction to its destruction. Scopes must not be nested: an inner one would
// reset the outer one's count and switch counting off when it ends.
class CountingScope {
public:
    CountingScope() {
        // Reset while counting is normally still off, so the count starts from zero.
        g_allocations = 0;
        g_counting = true;
    }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    ~CountingScope() { g_counting = false; }
    long Count() const { return g_allocations.load(); }
};

// The platform's own allocations are not the core's.
class NotCounted {
public:
    // Remembers whether counting was on, so that use outside a CountingScope doesn't switch it on
    // at the end, and nested use restores each level in turn.
    NotCounted() : was_counting_(g_counting.exchange(false)) {}
    NotCounted(const NotCounted&) = delete;
    NotCounted& operator=(const NotCounted&) = delete;
    ~NotCounted() { g_counting = was_counting_; }

private:
    bool was_counting_;
};

constexpr WindowHandle kGame{1};
constexpr WindowHandle kSignal{2};
constexpr WindowHandle kTaskbar{3};
constexpr WindowHandle kStartButton{4};
constexpr WindowHandle kOther{5};
constexpr int kDesktopWidth = 1280;

// The one state that the fake platform classes share by reference. The test moves `signal` and
// `foreground` to steer the form, and the fakes write back what the form does to the windows and
// the display, so that its next tick sees the effect.
struct QuietWorld {
    Rect signal{0, 7, 1, 8};
    WindowHandle foreground = kGame;
    WindowHandle active = kNoWindow;
    int screen_width = kDesktopWidth;
    // Level tests that still fail before one succeeds; Ticks refills it.
    int lost_tests_left = 0;
    // Counts successful and failed tests alike, as proof that the counted ticks did their work.
    long level_tests = 0;
};

// A null name matches nothing here, not even another null; a search that passes null on purpose is
// compared with nullptr by the caller.
bool Same(const wchar_t* a, const wchar_t* b) {
    return a != nullptr && b != nullptr && std::wcscmp(a, b) == 0;
}

class QuietWindows final : public WindowManager {
public:
    explicit QuietWindows(QuietWorld& world) : world_(world) {}
    WindowHandle FindTopLevel(const wchar_t* class_name, const wchar_t* title) override {
        // The game and its signal window share a class, so only the title tells them apart.
        if (Same(class_name, kGameClass) && Same(title, kGameTitle)) {
            return kGame;
        }
        if (Same(class_name, kGameClass) && Same(title, kSignalTitle)) {
            return kSignal;
        }
        if (Same(class_name, kTaskbarClass) && title == nullptr) {
            return kTaskbar;
        }
        return kNoWindow;
    }
    WindowHandle FindChild(WindowHandle parent, WindowHandle after, const wchar_t* class_name,
                           const wchar_t*) override {
        // A search that continues after the start button finds nothing more, so a loop over the
        // children ends.
        return parent == kTaskbar && after == kNoWindow && Same(class_name, kStartButtonClass)
                   ? kStartButton
                   : kNoWindow;
    }
    bool Info(WindowHandle window, WindowInfo& out) override {
        // Only the signal window has information to give, and only its rectangle is filled in.
        if (window != kSignal) {
            return false;
        }
        out.window = world_.signal;
        return true;
    }
    WindowHandle WindowAbove(WindowHandle) override { return kNoWindow; }
    std::uint32_t WindowProcess(WindowHandle window) override {
        // The game and its signal window belong to one process; every other handle, the taskbar
        // included, reports another.
        return window == kGame || window == kSignal ? 200 : 300;
    }
    WindowHandle Foreground() override { return world_.foreground; }
    WindowHandle ActiveWindow() override { return world_.active; }
    void Activate(WindowHandle window) override { world_.active = window; }
    void BringToForeground(WindowHandle window) override { world_.foreground = window; }
    void Show(WindowHandle, ShowCommand) override {}
    void Place(WindowHandle, ZOrder, int, int, int, int) override {}
    bool Answers(WindowHandle) override { return true; }
    void SetStyle(WindowHandle, std::uint32_t) override {}
    void SetExStyle(WindowHandle, std::uint32_t) override {}
    void RefreshFrame(WindowHandle) override {}
    int Metric(SystemMetric metric) override {
        switch (metric) {
            case SystemMetric::CxScreen:
                // Follows the display object's mode changes, so the form reads the width that its
                // own switch to fullscreen produced.
                return world_.screen_width;
            case SystemMetric::CyCaption:
                return 18;
            default:
                return 3;
        }
    }

private:
    QuietWorld& world_;
};

// Models just enough of DirectDraw for the form to enter fullscreen and stay there: the exclusive
// level, the width that goes with it and a level that can be lost for a set number of tests.
class QuietDisplayObject final : public DisplayObject {
public:
    explicit QuietDisplayObject(QuietWorld& world) : world_(world) {}
    QuietDisplayObject(const QuietDisplayObject&) = delete;
    QuietDisplayObject& operator=(const QuietDisplayObject&) = delete;
    ~QuietDisplayObject() override {
        // Releasing the exclusive object gives the desktop its width back, as DirectDraw restores
        // the mode.
        if (exclusive_) {
            world_.screen_width = kDesktopWidth;
        }
    }
    HResult SetCooperativeLevel(WindowHandle, std::uint32_t flags) override {
        exclusive_ = (flags & kDdsclExclusive) != 0;
        return kDdOk;
    }
    HResult SetDisplayMode(std::uint32_t width, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::uint32_t) override {
        // Without the exclusive level the call still succeeds but leaves the width alone.
        if (exclusive_) {
            world_.screen_width = static_cast<int>(width);
        }
        return kDdOk;
    }
    HResult TestCooperativeLevel() override {
        ++world_.level_tests;
        // With 20 lost tests left, the next 20 calls fail and the 21st succeeds.
        if (world_.lost_tests_left > 0) {
            --world_.lost_tests_left;
            return kDdErrNoExclusiveMode;
        }
        return kDdOk;
    }

private:
    QuietWorld& world_;
    bool exclusive_ = false;
};

class QuietDisplay final : public DisplayDriver {
public:
    explicit QuietDisplay(QuietWorld& world) : world_(world) {}
    HResult Create(std::unique_ptr<DisplayObject>& out) override {
        // Covers the make_unique below; the destructor runs after the object is stored, and
        // counting goes on as before.
        const NotCounted platform_allocation;
        out = std::make_unique<QuietDisplayObject>(world_);
        return kDdOk;
    }

private:
    QuietWorld& world_;
};

class QuietPower final : public PowerRequests {
public:
    void KeepDisplayOn(bool) override {}
};

// A Windows without DPI functions; the game window's is asked once, and not in a steady tick.
class QuietDpi final : public DpiAwareness {
public:
    DpiContext WindowContext(WindowHandle) override { return kNoDpiContext; }
    DpiContext ThreadContext() override { return kNoDpiContext; }
    bool AdoptThreadContext(DpiContext) override { return false; }
    std::optional<ProcessDpiAwareness> ProcessAwareness(std::uint32_t) override { return {}; }
    bool AdoptProcessAwareness(ProcessDpiAwareness) override { return false; }
};

// A due tick arrives with every pumping, as the 10 ms timer's would inside a long wait.
class QuietApplication final : public Application {
public:
    void Initialize() override {}
    // The form is remembered before FormCreate runs, so messages pumped from within it would
    // already reach the form.
    bool CreateForm(TMainForm& form) override {
        form_ = &form;
        form.FormCreate();
        return true;
    }
    void SetShowMainForm(bool) override {}
    void SetMessageHook(MessageHook*) override {}
    void SetTimerEnabled(bool) override {}
    void Run() override {}
    void Terminate() override { terminated_ = true; }
    bool Terminated() const override { return terminated_; }
    void ProcessMessages() override {
        // This calls the form's timer handler again from inside a tick that pumps messages, so
        // allocations on that nested path are counted too.
        if (form_ != nullptr) {
            form_->Timer1Timer();
        }
    }
    void WaitForMessage(std::chrono::milliseconds) override {}
    // Each reading moves the clock on by one tick period. Together with a WaitForMessage that
    // returns at once, time passes in a wait without the test sleeping.
    std::chrono::milliseconds Now() override { return now_ += kTickPeriod; }
    void ShowMessage(const wchar_t*) override {}
    void Halt() override {}

private:
    TMainForm* form_ = nullptr;
    std::chrono::milliseconds now_{0};
    bool terminated_ = false;
};

// One row of the table: where the signal window stands, what disturbs the state, and the two flags
// the form must show once it has settled.
struct SteadyCase {
    const char* name;
    int left;
    int top;
    bool other_in_front;
    // Lost tests that each counted tick's wait sees before the level is back.
    int lost_tests_per_tick;
    bool fullscreen;
    bool hidden;
};

using tolvera::PrintTo;

// Ticks run before counting, so that allocations made once on entering a state are not charged to
// the steady ticks.
constexpr int kWarmUpTicks = 5;
constexpr int kCountedTicks = 1000;

class SteadyTickAllocations : public ::testing::TestWithParam<SteadyCase> {
protected:
    // The members are built in the order of their declaration: the world before the fakes that
    // refer to it, and the form last, since it is given all of them. Destruction runs the other
    // way, so the form goes while its platform still exists.
    SteadyTickAllocations()
        : windows_(world_),
          display_(world_),
          form_({windows_, display_, application_, power_, dpi_}) {
        application_.CreateForm(form_);
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            // Refilled before every tick, so each counted tick meets the same loss instead of only
            // the first.
            world_.lost_tests_left = GetParam().lost_tests_per_tick;
            form_.Timer1Timer();
        }
    }

    QuietWorld world_;
    QuietWindows windows_;
    QuietDisplay display_;
    QuietApplication application_;
    QuietPower power_;
    QuietDpi dpi_;
    TMainForm form_;
};

TEST_P(SteadyTickAllocations, NonePerTick) {
    const SteadyCase& c = GetParam();
    // Fullscreen is reached with a top that allows no re-placement, so that another window
    // can then take the foreground; the case's own top follows.
    world_.signal = Rect{c.left, 7, c.left + 1, 8};
    // Called directly rather than through Ticks, so no lost tests are set yet and fullscreen is
    // entered with the level intact.
    form_.Timer1Timer();
    if (c.other_in_front) {
        world_.foreground = kOther;
    }
    world_.signal = Rect{c.left, c.top, c.left + 1, c.top + 1};
    Ticks(kWarmUpTicks);
    // Assertions, so that a case that missed its state stops here and adds no figure for a state
    // it was not in.
    ASSERT_TRUE(form_.GameLinked);
    ASSERT_EQ(form_.FullscreenOn, c.fullscreen);
    ASSERT_EQ(form_.GameHidden, c.hidden);

    const long tests_before = world_.level_tests;
    long allocations = 0;
    {
        // The braces end the counting before the printing, the stored figure and the expectations
        // below, which may allocate themselves.
        const CountingScope counting;
        Ticks(kCountedTicks);
        allocations = counting.Count();
    }
    const double per_tick = static_cast<double>(allocations) / kCountedTicks;
    std::printf("[ figure   ] allocations per tick, %s: %g\n", c.name, per_tick);
    // Stored before the expectations, so a case that fails still reaches the report with its real
    // figure.
    g_figures.emplace_back(c.name, per_tick);
    EXPECT_EQ(allocations, 0) << "over " << kCountedTicks << " ticks";
    EXPECT_EQ(form_.FullscreenOn, c.fullscreen) << "the state changed while counting";
    EXPECT_EQ(form_.GameHidden, c.hidden) << "the state changed while counting";
    // Guards against ticks that allocate nothing because they return early. A fullscreen tick
    // without losses tests the level once, giving 1000; LevelLost needs 1000 * (20 + 1) = 21000,
    // and Windowed must make no test at all.
    const long expected_tests =
        c.fullscreen ? static_cast<long>(kCountedTicks) * (c.lost_tests_per_tick + 1) : 0;
    EXPECT_EQ(world_.level_tests - tests_before, expected_tests)
        << "the counted ticks did not do the state's work";
}

// In these rows a left of 1 goes with fullscreen and 0 with windowed. The hidden rows expect both
// flags, since FullscreenOn stays set while the game is hidden.
const SteadyCase kSteadyCases[] = {
    {"Windowed", 0, 7, false, 0, false, false},
    {"FullscreenTopZero", 1, 0, false, 0, true, false},
    {"FullscreenTopOne", 1, 1, false, 0, true, false},
    {"Hidden", 1, 7, true, 0, true, true},
    {"HiddenTopZero", 1, 0, true, 0, true, true},
    {"LevelLost", 1, 7, false, 20, true, false},
};

INSTANTIATE_TEST_SUITE_P(Bench, SteadyTickAllocations, ::testing::ValuesIn(kSteadyCases),
                         CaseName{});

// Without these a counter that never counts would pass every case above.
TEST(CountingAllocator, CountsTheProgramsAllocations) {
    const CountingScope counting;
    // Calls the function directly, because a compiler may leave out the allocation of an unused
    // new expression.
    void* block = ::operator new(16);
    ::operator delete(block);
    EXPECT_EQ(counting.Count(), 1);
}

TEST(CountingAllocator, LeavesOutThePlatformsAllocations) {
    const CountingScope counting;
    {
        const NotCounted platform_allocation;
        ::operator delete(::operator new(16));
    }
    ::operator delete(::operator new(16));
    // The pair inside the inner scope adds nothing and the one after it adds 1, so this shows both
    // that counting paused and that it resumed.
    EXPECT_EQ(counting.Count(), 1);
}

}  // namespace
}  // namespace tolvera::bench
