// The Linux side of the Wine processes, read through Wine's drive Z: from inside the driver:
// which Unix process is which, and how much CPU time and memory each has taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvera::bench {

// The whole of a file, read until its end: /proc's files report a size of 0. Empty when it
// cannot be opened.
std::optional<std::string> ReadWhole(const std::wstring& path);

// The processes whose environment names `prefix` as WINEPREFIX: those of one Wine prefix,
// the X server the fixture started for it among them.
std::vector<int> PrefixProcesses(const std::string& prefix);
// The process whose command line holds `tag` as a whole argument; 0 when there is none.
int ProcessWithArgument(const std::string& tag, const std::vector<int>& candidates);
// The wineserver among `candidates`; 0 when there is none.
int Wineserver(const std::vector<int>& candidates);
// CPU time of all the process's threads now alive, in nanoseconds: the scheduler's runtime
// where the kernel keeps it, else utime + stime in clock ticks. Empty once it is gone.
std::optional<std::uint64_t> CpuNanoseconds(int pid);
// Peak resident set (VmHWM) in KiB; 0 when unknown.
std::uint64_t PeakResidentKib(int pid);

}  // namespace tolvera::bench
