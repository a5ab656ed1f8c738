/*
 * Keeps a time-stamped log that two threads write to. Add does the work behind Note, Request and
 * Change: it stamps the entry, stores it, and sends the line to the file and to stdout when these
 * are set. The mutex covers the clock of the last request, the entries, their count and the
 * output, so lines do not mix. Last copies entries out, so a reader holds no lock while it uses
 * them.
 */
#include "standin/timeline.h"

#include <algorithm>
#include <cwchar>

#include "common/process.h"

namespace tolvera::wine {
namespace {

// Enough for the panel and for a test to look back over a whole case.
constexpr std::size_t kKeptEntries = 400;

}  // namespace

Timeline::Timeline() : start_(GetTickCount64()) {}

void Timeline::WriteTo(const std::wstring& path, bool to_stdout) {
    const std::lock_guard lock(mutex_);
    if (!path.empty()) {
        file_.reset(_wfopen(path.c_str(), L"wb"));
    }
    to_stdout_ = to_stdout;
}

void Timeline::Add(TimelineKind kind, const std::wstring& text) {
    const ULONGLONG now = GetTickCount64();
    TimelineEntry entry;
    entry.kind = kind;
    const std::size_t length = std::min(text.size(), std::size(entry.text) - 1);
    std::wmemcpy(entry.text, text.c_str(), length);
    entry.text[length] = L'\0';

    const std::lock_guard lock(mutex_);
    // Set before the difference is taken, so a request's own entry shows +0 ms.
    if (kind == kTimelineRequest) {
        last_request_ = now;
    }
    entry.since_start_ms = static_cast<std::uint32_t>(now - start_);
    if (last_request_.has_value()) {
        entry.since_request_ms = static_cast<std::int32_t>(now - *last_request_);
    }
    entries_.push_back(entry);
    if (entries_.size() > kKeptEntries) {
        entries_.pop_front();
    }
    // Counts entries ever added, not those kept: after 450 calls it is 450 while entries_ holds
    // 400.
    ++count_;
    if (file_ == nullptr && !to_stdout_) {
        return;
    }
    const std::string line = Narrow(Format(entry, &text)) + "\n";
    if (file_ != nullptr) {
        std::fputs(line.c_str(), file_.get());
        std::fflush(file_.get());
    }
    if (to_stdout_) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}

std::uint32_t Timeline::Count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

std::vector<TimelineEntry> Timeline::Last(std::size_t count, std::uint32_t* total) const {
    const std::lock_guard lock(mutex_);
    if (total != nullptr) {
        *total = count_;
    }
    // The inner min keeps the unsigned subtraction from wrapping: with 400 kept, asking for 32
    // starts at 368 and asking for 500 starts at 0.
    const std::size_t first = entries_.size() - std::min(count, entries_.size());
    return {entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end()};
}

std::wstring Timeline::Format(const TimelineEntry& entry, const std::wstring* text) {
    wchar_t stamp[48];
    if (entry.since_request_ms >= 0) {
        std::swprintf(stamp, std::size(stamp), L"%7.2f s  +%5d ms  ",
                      static_cast<double>(entry.since_start_ms) / 1000.0, entry.since_request_ms);
    } else {
        std::swprintf(stamp, std::size(stamp), L"%7.2f s             ",
                      static_cast<double>(entry.since_start_ms) / 1000.0);
    }
    const wchar_t* marker = entry.kind == kTimelineRequest ? L">> " : L"";
    return stamp + std::wstring(marker) + (text != nullptr ? *text : std::wstring(entry.text));
}

}  // namespace tolvera::wine
