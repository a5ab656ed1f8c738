#include "sim/call_log.h"

#include <cstdio>

namespace tolvera::sim {

void CallLog::Add(std::string entry) {
    if (ended_) {
        after_end_.push_back(entry);
    }
    entries_.push_back(std::move(entry));
}

void CallLog::Clear() {
    entries_.clear();
}

std::size_t CallLog::Count(std::string_view prefix) const {
    std::size_t count = 0;
    for (const std::string& entry : entries_) {
        if (entry.starts_with(prefix)) {
            ++count;
        }
    }
    return count;
}

std::size_t CallLog::Find(std::string_view prefix, std::size_t from) const {
    for (std::size_t i = from; i < entries_.size(); ++i) {
        if (entries_[i].starts_with(prefix)) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<std::string> CallLog::Only(std::initializer_list<std::string_view> prefixes,
                                       std::size_t from) const {
    std::vector<std::string> kept;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        for (std::string_view prefix : prefixes) {
            if (entries_[i].starts_with(prefix)) {
                kept.push_back(entries_[i]);
                break;
            }
        }
    }
    return kept;
}

std::vector<std::string> CallLog::Since(std::size_t from) const {
    if (from >= entries_.size()) {
        return {};
    }
    return {entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end()};
}

std::string CallLog::Dump(std::size_t from) const {
    std::string text;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        text += std::to_string(i) + ": " + entries_[i] + "\n";
    }
    return text;
}

void CallLog::MarkProgramEnd() {
    ended_ = true;
}

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) {
        return "*";
    }
    return Narrow(std::wstring_view(text));
}

std::string Narrow(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        narrow.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return narrow;
}

std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace tolvera::sim
