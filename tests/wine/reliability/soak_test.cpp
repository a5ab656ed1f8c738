// Many requests and focus switches in one run of the real manager: the display is the
// desktop's after every windowed request and every switch away, and the manager's handles and
// memory, read from outside through its process handle, do not grow. TOLVERA_SOAK_CYCLES sets the
// number of cycles (each: fullscreen, away, back, windowed); scripts/soak.sh runs a long one.
#include <gtest/gtest.h>
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <ddraw.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/identities.h"
#include "reliability/reliability.h"

namespace tolvera::wine {
namespace {

constexpr int kDefaultCycles = 15;
// Cycles before the first footprint, while Wine's Direct3D renderer pages its code in.
constexpr int kWarmUpCycles = 3;
// What a process may drift by without leaking per cycle: a leak of one handle or a few KiB
// a cycle outgrows it within a hundred cycles.
constexpr double kHandleSlack = 8;
constexpr double kMemorySlackBytes = 512.0 * 1024;

struct Footprint {
    double handles = 0;       // every handle but those of the kinds below
    double mode_handles = 0;  // handles of the kinds a display mode change leaves behind
    double private_bytes = 0;
    double committed = 0;  // committed memory of the process's own address space
    double working_set = 0;
    double virtual_bytes = 0;
};

// One row of the system's handle table (SystemExtendedHandleInformation), as ntdll fills it.
struct HandleEntry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG granted_access;
    USHORT back_trace_index;
    USHORT type_index;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
constexpr auto kSystemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// Handles of process `id` by object type. Wine answers GetProcessHandleCount for another
// process with 0, but its system handle table lists every handle the wineserver holds.
std::optional<std::map<USHORT, int>> HandlesByType(ULONG_PTR id) {
    std::vector<unsigned char> buffer(1 << 16);
    NTSTATUS status = 0;
    for (;;) {
        ULONG needed = 0;
        status = NtQuerySystemInformation(kSystemExtendedHandleInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &needed);
        if (status != kInfoLengthMismatch) {
            break;
        }
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
    }
    if (status < 0) {
        return std::nullopt;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    std::map<USHORT, int> types;
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        if (table->entries[i].process_id == id) {
            ++types[table->entries[i].type_index];
        }
    }
    return types;
}

// Wine 8 keeps a few handles in whichever process changes the display mode, one set per
// change, whatever that process does afterwards. This program makes the manager's changes
// itself (an exclusive object, the fullscreen mode, the release), so the kinds and the number
// per change are known before the manager's own handles are judged.
struct ModeChangeLeak {
    std::set<USHORT> types;
    double per_change = 0;
};

ModeChangeLeak MeasureModeChangeLeak() {
    constexpr int kRounds = 3;
    const UniqueWindow window = CreatePlainWindow(L"TolveraSoakCalibration", L"calibration",
                                                  WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 200, 200});
    const auto change_mode_twice = [&] {
        Microsoft::WRL::ComPtr<IDirectDraw7> object;
        if (DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(object.GetAddressOf()),
                               IID_IDirectDraw7, nullptr) != DD_OK) {
            return false;
        }
        object->SetCooperativeLevel(window.get(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        object->SetDisplayMode(kFullscreenWidth, kFullscreenHeight, kFullscreenBpp,
                               kFullscreenRefresh, 0);
        object.Reset();
        PumpMessages(20);
        return true;
    };
    // The first round also loads DirectDraw, which keeps handles of its own for good.
    if (!change_mode_twice()) {
        return {};
    }
    const auto before = HandlesByType(GetCurrentProcessId());
    for (int round = 0; round < kRounds; ++round) {
        if (!change_mode_twice()) {
            return {};
        }
    }
    const auto after = HandlesByType(GetCurrentProcessId());
    ChangeDisplaySettingsW(nullptr, 0);
    ModeChangeLeak leak;
    if (!before.has_value() || !after.has_value()) {
        return leak;
    }
    int grown = 0;
    for (const auto& [type, count] : *after) {
        const auto old = before->find(type);
        const int growth = count - (old == before->end() ? 0 : old->second);
        if (growth > 0) {
            leak.types.insert(type);
            grown += growth;
        }
    }
    // Two changes a round: into the fullscreen mode, and back at the release.
    leak.per_change = static_cast<double>(grown) / (2 * kRounds);
    return leak;
}

// The committed memory of `process`'s address space, region by region as the process itself
// sees it. Unlike the working set, it leaves out whatever an emulator running the process
// keeps for itself.
std::optional<double> CommittedBytes(HANDLE process) {
    double committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (std::uintptr_t at = 0; VirtualQueryEx(process, reinterpret_cast<const void*>(at), &region,
                                               sizeof(region)) == sizeof(region);) {
        if (region.State == MEM_COMMIT) {
            committed += static_cast<double>(region.RegionSize);
        }
        const std::uintptr_t next =
            reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    return committed > 0 ? std::optional<double>(committed) : std::nullopt;
}

// Wine fills the working set and the virtual size of another process from the kernel's view
// of it, but leaves its private usage at 0; that one is printed, and judged only when set.
bool ReadFootprint(HANDLE process, const ModeChangeLeak& leak, Footprint& footprint) {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    VM_COUNTERS vm{};
    const auto handles = HandlesByType(GetProcessId(process));
    const auto committed = CommittedBytes(process);
    if (!handles.has_value() || handles->empty() || !committed.has_value() ||
        !GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                              sizeof(memory)) ||
        NtQueryInformationProcess(process, ProcessVmCounters, &vm, sizeof(vm), nullptr) < 0) {
        return false;
    }
    footprint = {};
    for (const auto& [type, count] : *handles) {
        (leak.types.contains(type) ? footprint.mode_handles : footprint.handles) += count;
    }
    footprint.private_bytes = static_cast<double>(memory.PrivateUsage);
    footprint.committed = *committed;
    footprint.working_set = static_cast<double>(memory.WorkingSetSize);
    footprint.virtual_bytes = static_cast<double>(vm.VirtualSize);
    return true;
}

Footprint Mean(std::vector<Footprint>::const_iterator first,
               std::vector<Footprint>::const_iterator last) {
    Footprint sum;
    const double count = static_cast<double>(last - first);
    for (auto it = first; it != last; ++it) {
        sum.handles += it->handles / count;
        sum.mode_handles += it->mode_handles / count;
        sum.private_bytes += it->private_bytes / count;
        sum.committed += it->committed / count;
        sum.working_set += it->working_set / count;
        sum.virtual_bytes += it->virtual_bytes / count;
    }
    return sum;
}

int CyclesWanted() {
    const char* text = std::getenv("TOLVERA_SOAK_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : kDefaultCycles;
}

using SoakTest = EndToEndTest;

TEST_F(SoakTest, RequestsAndSwitchesLeaveTheDisplayAndTheFootprintAlone) {
    const int cycles = CyclesWanted();
    const ModeChangeLeak leak = MeasureModeChangeLeak();
    ASSERT_TRUE(WaitUntil([this] { return IsDesktopMode(ReadDisplay()); }, 2000));
    ASSERT_NO_FATAL_FAILURE(StartGameAndManager(L"--signal=0," + std::to_wstring(kForbiddenTop)));
    std::vector<Footprint> footprints;
    footprints.reserve(static_cast<std::size_t>(cycles));
    int requests = 0;
    int switches = 0;
    const ULONGLONG start = GetTickCount64();
    for (int cycle = 0; cycle < kWarmUpCycles + cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(game_.SetSignal(1, kForbiddenTop));
        ++requests;
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen)) << "fullscreen request";

        // A fresh window each time: under Wine one that sat behind the topmost game does not
        // always get the foreground back.
        std::optional<OtherProgram> other(std::in_place);
        ASSERT_TRUE(other->TakeForeground());
        ++switches;
        ASSERT_TRUE(WaitForGame(GameState::Hidden)) << "switch away";
        ASSERT_TRUE(DisplayIsDesktop()) << "switch away";

        ASSERT_TRUE(game_.TakeForeground());
        ++switches;
        ASSERT_TRUE(WaitForGame(GameState::Fullscreen)) << "switch back";
        other.reset();

        ASSERT_TRUE(game_.SetSignal(0, kForbiddenTop));
        ++requests;
        ASSERT_TRUE(WaitForGame(GameState::Windowed)) << "windowed request";
        ASSERT_TRUE(DisplayIsDesktop()) << "windowed request";

        Footprint footprint;
        ASSERT_TRUE(ReadFootprint(manager_.Handle(), leak, footprint))
            << "the manager's handles or memory cannot be read, error " << GetLastError();
        if (cycle >= kWarmUpCycles) {
            footprints.push_back(footprint);
        }
    }
    const double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;

    const std::size_t tenth = std::max<std::size_t>(1, footprints.size() / 10);
    const Footprint first = Mean(footprints.begin(), footprints.begin() + tenth);
    const auto middle_start =
        footprints.begin() + static_cast<std::ptrdiff_t>((footprints.size() - tenth) / 2);
    const Footprint middle = Mean(middle_start, middle_start + tenth);
    const Footprint last = Mean(footprints.end() - tenth, footprints.end());
    // A leak grows both halves of the run alike. With Wine's default Direct3D renderer the
    // working set steps up once, by about 3.5 MiB, in some runs and at no fixed cycle, and
    // stays flat otherwise (measured over 60 cycles): a step that falls in one half only.
    const auto growth = [&](double Footprint::*field) {
        return std::min(middle.*field - first.*field, last.*field - middle.*field) * 2;
    };
    const auto peak = [&](double Footprint::*field) {
        double top = 0;
        for (const Footprint& f : footprints) {
            top = std::max(top, f.*field);
        }
        return top;
    };
    std::printf("soak: %d cycles after %d to warm up, %d requests, %d focus switches in %.1f s\n",
                cycles, kWarmUpCycles, requests, switches, seconds);
    // Four mode changes a cycle: into fullscreen, back at the switch away, into fullscreen at
    // the switch back, back at the windowed request.
    const double mode_changes_between = 4.0 * static_cast<double>(footprints.size() - tenth);
    const double mode_handles_allowed = leak.per_change * mode_changes_between + kHandleSlack;
    std::printf("soak: handles      first tenth %.1f, last tenth %.1f, peak %.0f\n", first.handles,
                last.handles, peak(&Footprint::handles));
    std::printf(
        "soak: mode-change handles (Wine keeps %.1f per change in any process) first "
        "tenth %.1f, last tenth %.1f, allowed growth %.0f\n",
        leak.per_change, first.mode_handles, last.mode_handles, mode_handles_allowed);
    std::printf("soak: private KiB  first tenth %.0f, last tenth %.0f, peak %.0f\n",
                first.private_bytes / 1024, last.private_bytes / 1024,
                peak(&Footprint::private_bytes) / 1024);
    std::printf("soak: working KiB  first tenth %.0f, middle %.0f, last tenth %.0f, peak %.0f\n",
                first.working_set / 1024, middle.working_set / 1024, last.working_set / 1024,
                peak(&Footprint::working_set) / 1024);
    std::printf("soak: virtual KiB  first tenth %.0f, last tenth %.0f, peak %.0f\n",
                first.virtual_bytes / 1024, last.virtual_bytes / 1024,
                peak(&Footprint::virtual_bytes) / 1024);
    std::printf("soak: committed KiB first tenth %.0f, middle %.0f, last tenth %.0f, peak %.0f\n",
                first.committed / 1024, middle.committed / 1024, last.committed / 1024,
                peak(&Footprint::committed) / 1024);

    EXPECT_LE(last.handles, first.handles + kHandleSlack);
    EXPECT_LE(last.mode_handles, first.mode_handles + mode_handles_allowed);
    EXPECT_LE(growth(&Footprint::private_bytes), kMemorySlackBytes);
    EXPECT_LE(growth(&Footprint::committed), kMemorySlackBytes);
    // An emulated process's working set and virtual size are the emulator's: QEMU's heap and
    // translation cache grow with it while the address space it runs stays the same.
    const bool emulated = !ManagerEmulator().empty();
    if (!emulated) {
        EXPECT_LE(growth(&Footprint::working_set), kMemorySlackBytes);
        EXPECT_LE(growth(&Footprint::virtual_bytes), kMemorySlackBytes);
    }

    ASSERT_TRUE(game_.Close());
    EXPECT_EQ(manager_.WaitForExit(Bound(kActTimeoutMs)), 0u);
    EXPECT_TRUE(DisplayIsDesktop());
    TOLVERA_KNOWN_UNDER_EMULATION(
        true,
        "the working set and virtual size read for the manager are " + ManagerEmulator() +
            "'s, whose own heap grows as it runs; the committed memory of the manager's address "
            "space is judged instead");
}

}  // namespace
}  // namespace tolvera::wine
