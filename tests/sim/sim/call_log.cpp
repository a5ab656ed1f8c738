/*
 * Records the calls made to the simulated platform as plain Call values, so that a test can count,
 * find, filter and print them. The factory functions fill in only the fields that belong to an
 * operation, and ToString picks the same fields again by switching on the operation; a new
 * operation therefore needs a name, a way to build it and, if it has arguments, a case there.
 * CallLog keeps the entries in the order of Add, and its searches go through CallMatch and speak
 * in positions within the whole log. Once MarkProgramEnd has been called, later calls are also
 * collected separately.
 */
#include "sim/call_log.h"

#include <cstdio>

namespace tolvera::sim {
namespace {

// A null class name or title stays an empty optional, so a comparison can tell it from a real
// text, even from a title that is literally "*"; only the printed form shows both alike.
std::optional<std::string> NarrowOrAny(const wchar_t* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return Narrow(text);
}

// The placeholder is static because a reference to it is returned; otherwise the reference refers
// into the argument, which must outlive its use.
const std::string& OrAny(const std::optional<std::string>& text) {
    static const std::string kAny = "*";
    return text.has_value() ? *text : kAny;
}

const char* OnOff(bool on) {
    return on ? "1" : "0";
}

}  // namespace

// Without a default case a compiler can warn when a new operation has no name here. The question
// mark is left for a value that matches no enumerator.
const char* Name(Op op) {
    switch (op) {
        case Op::FindTopLevel:
            return "FindTopLevel";
        case Op::FindChild:
            return "FindChild";
        case Op::Info:
            return "Info";
        case Op::WindowAbove:
            return "WindowAbove";
        case Op::WindowProcess:
            return "WindowProcess";
        case Op::Foreground:
            return "Foreground";
        case Op::ActiveWindow:
            return "ActiveWindow";
        case Op::Activate:
            return "Activate";
        case Op::BringToForeground:
            return "BringToForeground";
        case Op::Show:
            return "Show";
        case Op::Place:
            return "Place";
        case Op::Metric:
            return "Metric";
        case Op::Answers:
            return "Answers";
        case Op::SetStyle:
            return "SetStyle";
        case Op::SetExStyle:
            return "SetExStyle";
        case Op::RefreshFrame:
            return "RefreshFrame";
        case Op::Create:
            return "Create";
        case Op::Release:
            return "Release";
        case Op::SetCooperativeLevel:
            return "SetCooperativeLevel";
        case Op::SetDisplayMode:
            return "SetDisplayMode";
        case Op::TestCooperativeLevel:
            return "TestCooperativeLevel";
        case Op::Initialize:
            return "Initialize";
        case Op::CreateForm:
            return "CreateForm";
        case Op::SetShowMainForm:
            return "SetShowMainForm";
        case Op::SetMessageHook:
            return "SetMessageHook";
        case Op::SetTimerEnabled:
            return "SetTimerEnabled";
        case Op::Run:
            return "Run";
        case Op::Terminate:
            return "Terminate";
        case Op::ProcessMessages:
            return "ProcessMessages";
        case Op::WaitForMessage:
            return "WaitForMessage";
        case Op::ShowMessage:
            return "ShowMessage";
        case Op::Halt:
            return "Halt";
        case Op::FormDestroy:
            return "FormDestroy";
        case Op::Tick:
            return "Tick";
        case Op::EndSession:
            return "EndSession";
        case Op::KeepDisplayOn:
            return "KeepDisplayOn";
        case Op::AcquireInstance:
            return "AcquireInstance";
        case Op::ReleaseInstance:
            return "ReleaseInstance";
        case Op::AwaitWindowStateThreads:
            return "AwaitWindowStateThreads";
        case Op::ChangeModeAside:
            return "ChangeModeAside";
        case Op::CurrentMode:
            return "CurrentMode";
        case Op::WindowContext:
            return "WindowContext";
        case Op::ThreadContext:
            return "ThreadContext";
        case Op::AdoptThreadContext:
            return "AdoptThreadContext";
        case Op::ProcessAwareness:
            return "ProcessAwareness";
        case Op::AdoptProcessAwareness:
            return "AdoptProcessAwareness";
    }
    return "?";
}

const char* Name(ZOrder z) {
    switch (z) {
        case ZOrder::Top:
            return "Top";
        case ZOrder::TopMost:
            return "TopMost";
        case ZOrder::NoTopMost:
            return "NoTopMost";
    }
    return "?";
}

const char* Name(ShowCommand command) {
    switch (command) {
        case ShowCommand::Minimize:
            return "Minimize";
        case ShowCommand::Restore:
            return "Restore";
    }
    return "?";
}

const char* Name(SystemMetric metric) {
    switch (metric) {
        case SystemMetric::CxScreen:
            return "CxScreen";
        case SystemMetric::CyScreen:
            return "CyScreen";
        case SystemMetric::CyCaption:
            return "CyCaption";
        case SystemMetric::CxDlgFrame:
            return "CxDlgFrame";
        case SystemMetric::CyDlgFrame:
            return "CyDlgFrame";
    }
    return "?";
}

Call Call::FindTopLevel(const wchar_t* class_name, const wchar_t* title) {
    // Fields not named keep their defaults, so an expected call built by the same function has the
    // same values in them. The designators must follow the order in which Call declares its
    // fields.
    return Call{
        .op = Op::FindTopLevel, .class_name = NarrowOrAny(class_name), .title = NarrowOrAny(title)};
}

Call Call::FindChild(std::string parent, std::string after, const wchar_t* class_name,
                     const wchar_t* title) {
    // The parent goes into the window field, which ToString prints first, followed by the child
    // after which the search goes on.
    return Call{.op = Op::FindChild,
                .window = std::move(parent),
                .after = std::move(after),
                .class_name = NarrowOrAny(class_name),
                .title = NarrowOrAny(title)};
}

Call Call::Show(std::string window, ShowCommand command) {
    return Call{.op = Op::Show, .window = std::move(window), .show = command};
}

Call Call::Place(std::string window, ZOrder z, int x, int y, int cx, int cy) {
    return Call{
        .op = Op::Place, .window = std::move(window), .z = z, .x = x, .y = y, .cx = cx, .cy = cy};
}

Call Call::Metric(SystemMetric metric) {
    return Call{.op = Op::Metric, .metric = metric};
}

Call Call::SetStyle(Op op, std::string window, std::uint32_t style) {
    // The operation is a parameter because the plain and the extended style share this shape; the
    // style travels in flags and is printed in hexadecimal.
    return Call{.op = op, .window = std::move(window), .flags = style};
}

Call Call::SetCooperativeLevel(std::string window, std::uint32_t flags) {
    return Call{.op = Op::SetCooperativeLevel, .window = std::move(window), .flags = flags};
}

Call Call::SetDisplayMode(std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                          std::uint32_t refresh, std::uint32_t flags) {
    return Call{.op = Op::SetDisplayMode,
                .flags = flags,
                .width = width,
                .height = height,
                .bpp = bpp,
                .refresh = refresh};
}

Call Call::Switch(Op op, bool on) {
    return Call{.op = op, .on = on};
}

Call Call::Counted(Op op, std::int64_t count) {
    // The meaning of the number depends on the operation: milliseconds for WaitForMessage, the
    // running number for Tick. A wait of 50 ms prints as "WaitForMessage 50".
    return Call{.op = op, .count = count};
}

Call Call::ShowMessage(const wchar_t* text) {
    return Call{.op = Op::ShowMessage, .text = Narrow(text)};
}

Call Call::ChangeModeAside(std::optional<std::pair<std::uint32_t, std::uint32_t>> size) {
    Call call{.op = Op::ChangeModeAside};
    // Without a size, width and height keep their defaults. A size of 800 by 600 prints as
    // "ChangeModeAside 800 600".
    if (size.has_value()) {
        call.width = size->first;
        call.height = size->second;
    }
    return call;
}

// Builds one line from the operation's name and its arguments, each after a blank. Texts are not
// quoted, so a title with blanks in it cannot be told from several arguments; compare Call values
// where that matters.
std::string ToString(const Call& call) {
    std::string text = Name(call.op);
    const auto add = [&text](const std::string& part) { text += " " + part; };
    switch (call.op) {
        case Op::FindTopLevel:
            add(OrAny(call.class_name));
            add(OrAny(call.title));
            break;
        case Op::FindChild:
            add(call.window);
            add(call.after);
            add(OrAny(call.class_name));
            add(OrAny(call.title));
            break;
        case Op::Info:
        case Op::WindowAbove:
        case Op::WindowProcess:
        case Op::Activate:
        case Op::BringToForeground:
        case Op::Answers:
        case Op::RefreshFrame:
        case Op::WindowContext:
            add(call.window);
            break;
        case Op::Show:
            add(call.window);
            add(Name(call.show));
            break;
        case Op::Place:
            add(call.window);
            add(Name(call.z));
            for (const std::int32_t value : {call.x, call.y, call.cx, call.cy}) {
                add(std::to_string(value));
            }
            break;
        case Op::Metric:
            add(Name(call.metric));
            break;
        case Op::SetStyle:
        case Op::SetExStyle:
        case Op::SetCooperativeLevel:
            add(call.window);
            add(Hex(call.flags));
            break;
        case Op::SetDisplayMode:
            // The flags come last and in decimal here, unlike those of SetCooperativeLevel, which
            // are printed in hexadecimal.
            for (const std::uint32_t value :
                 {call.width, call.height, call.bpp, call.refresh, call.flags}) {
                add(std::to_string(value));
            }
            break;
        case Op::SetShowMainForm:
        case Op::SetTimerEnabled:
        case Op::EndSession:
        case Op::KeepDisplayOn:
            add(OnOff(call.on));
            break;
        case Op::WaitForMessage:
        case Op::Tick:
        case Op::AwaitWindowStateThreads:
        case Op::ProcessAwareness:
        case Op::AdoptProcessAwareness:
            add(std::to_string(call.count));
            break;
        case Op::AdoptThreadContext:
            // The signed count is turned into its unsigned bit pattern first, so -4 prints as
            // 0xFFFFFFFFFFFFFFFC.
            add(Hex(static_cast<std::uint64_t>(call.count)));
            break;
        case Op::ShowMessage:
            add(call.text);
            break;
        case Op::ChangeModeAside:
            // Both have to be zero for the word "desktop"; a pair of zeros passed in explicitly
            // prints the same way.
            if (call.width == 0 && call.height == 0) {
                add("desktop");
            } else {
                add(std::to_string(call.width));
                add(std::to_string(call.height));
            }
            break;
        // The other operations carry no argument worth printing, so their line is the bare name.
        default:
            break;
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << ToString(call);
}

// GoogleTest looks for a function of this name and shape to show a value in a failure message.
void PrintTo(const Call& call, std::ostream* out) {
    *out << ToString(call);
}

// A match holds an operation, a whole call or a predicate, tried in that order. An operation alone
// accepts any arguments, while a whole call must be equal; the predicate is asked only when the
// other two are unset.
bool CallMatch::operator()(const Call& call) const {
    if (op_.has_value()) {
        return call.op == *op_;
    }
    if (call_.has_value()) {
        return call == *call_;
    }
    return picks_(call);
}

void CallLog::Add(Call call) {
    if (ended_) {
        // Copied here before the call is moved into entries_ below; in the other order this list
        // would receive a moved-from value.
        after_end_.push_back(call);
    }
    entries_.push_back(std::move(call));
}

void CallLog::Clear() {
    // Calls collected after the program end and the end mark itself stay. Positions taken before
    // this no longer refer to the same entries.
    entries_.clear();
}

std::size_t CallLog::Count(const CallMatch& match) const {
    std::size_t count = 0;
    for (const Call& entry : entries_) {
        if (match(entry)) {
            ++count;
        }
    }
    return count;
}

std::size_t CallLog::Find(const CallMatch& match, std::size_t from) const {
    // The result counts from the start of the log, not from `from`, so passing the result plus one
    // finds the next match. A start past the end gives npos.
    for (std::size_t i = from; i < entries_.size(); ++i) {
        if (match(entries_[i])) {
            return i;
        }
    }
    return npos;
}

std::vector<Call> CallLog::Only(std::initializer_list<CallMatch> matches, std::size_t from) const {
    std::vector<Call> kept;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        for (const CallMatch& match : matches) {
            if (match(entries_[i])) {
                kept.push_back(entries_[i]);
                // An entry that fits several matches is kept once, and the result stays in log
                // order whatever the order of the matches.
                break;
            }
        }
    }
    return kept;
}

std::vector<Call> CallLog::Since(std::size_t from) const {
    // Also protects the iterator arithmetic below, which must not go past the end.
    if (from >= entries_.size()) {
        return {};
    }
    return {entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end()};
}

std::string CallLog::Dump(std::size_t from) const {
    std::string text;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        // The number is the position in the whole log, so Dump(12) begins with "12: " and agrees
        // with what Find returns.
        text += std::to_string(i) + ": " + ToString(entries_[i]) + "\n";
    }
    return text;
}

void CallLog::MarkProgramEnd() {
    ended_ = true;
}

std::string Narrow(const wchar_t* text) {
    // Has to come before the view is built, because that would read through the null pointer to
    // measure the text.
    if (text == nullptr) {
        return "*";
    }
    return Narrow(std::wstring_view(text));
}

std::string Narrow(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        // Each wchar_t outside printable ASCII becomes one question mark, so the length is kept,
        // but texts that differ only in such characters come out equal.
        narrow.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return narrow;
}

std::string Hex(std::uint64_t value) {
    // The longest result is "0x", 16 digits and the terminator, 19 characters in all. Nothing is
    // padded: 128 gives 0x80 and zero gives 0x0.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace tolvera::sim
