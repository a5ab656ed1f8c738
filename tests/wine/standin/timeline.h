// Every request the game makes and every change it sees, stamped with the time since the
// stand-in started and since the last request. The game's thread and the script's thread both
// write to it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/standin_protocol.h"

namespace tolvera::wine {

class Timeline {
public:
    Timeline();
    // Also writes every entry to `path` (when not empty) and, when `to_stdout`, to stdout.
    void WriteTo(const std::wstring& path, bool to_stdout);

    void Note(const std::wstring& text) { Add(kTimelineNote, text); }
    // Restarts the clock of "ms since the last request".
    void Request(const std::wstring& text) { Add(kTimelineRequest, text); }
    void Change(const std::wstring& text) { Add(kTimelineChange, text); }

    std::uint32_t Count() const;
    // The newest `count` entries, oldest first, and in `total` how many there were so far.
    std::vector<TimelineEntry> Last(std::size_t count, std::uint32_t* total = nullptr) const;

    // "  12.34 s  +   56 ms  text"; no ms column before the first request. `text` stands in
    // for the entry's own, which is cut to its fixed length.
    static std::wstring Format(const TimelineEntry& entry, const std::wstring* text = nullptr);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };
    void Add(TimelineKind kind, const std::wstring& text);

    mutable std::mutex mutex_;
    ULONGLONG start_;
    std::optional<ULONGLONG> last_request_;
    std::deque<TimelineEntry> entries_;
    std::uint32_t count_ = 0;
    std::unique_ptr<std::FILE, FileCloser> file_;
    bool to_stdout_ = false;
};

}  // namespace tolvera::wine
