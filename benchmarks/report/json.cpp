/*
 * Reads benchmark records from lines of JSON with a small parser that fills a Record directly,
 * building no document tree. ReadRecords passes each line that is not blank to ParseRecord, which
 * runs one Parser over it. Parser::Object walks the fields, reading a name with String and a value
 * with Any, then storing it with Assign. They all advance one shared position, and Object skips
 * the white space between tokens because the helpers do not. Arrays and nested objects are
 * refused, as Any has no case for them.
 */
#include "report/json.h"

#include <charconv>
#include <fstream>
#include <variant>

namespace tolvera::bench {
namespace {

// A type of its own lets Assign tell null from a number; being the first alternative, it is also
// what a new Value holds.
struct Null {};
using Value = std::variant<Null, bool, double, std::string>;

// Good for one pass over one text: the position only moves forward.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // Fills `record` as it goes, so after a failure it may hold the fields read so far;
    // ParseRecord then drops it. A repeated field overwrites the earlier one.
    bool Object(Record& record, std::string& error) {
        Skip();
        if (!Take('{')) {
            return Fail("no object", error);
        }
        bool has_key = false;
        Skip();
        // An empty object is caught here because the loop below expects at least one field.
        if (Take('}')) {
            return Fail("no key", error);
        }
        // A comma must be followed by another field: in {"key":"a",} the next round finds '}'
        // where a name should start and fails.
        do {
            Skip();
            std::string name;
            if (!String(name)) {
                return Fail("a field's name is no string", error);
            }
            Skip();
            if (!Take(':')) {
                return Fail("no ':' after \"" + name + "\"", error);
            }
            Skip();
            Value value;
            if (!Any(value)) {
                return Fail("the value of \"" + name + "\" is not read", error);
            }
            if (!Assign(record, name, value, error)) {
                return false;
            }
            // Set after Assign, so the key counts only once it has been stored as a string; an
            // empty string is enough.
            has_key = has_key || name == "key";
            Skip();
        } while (Take(','));
        if (!Take('}')) {
            return Fail("no '}' at the object's end", error);
        }
        Skip();
        // Without this check, a second object on the same line would be dropped silently.
        if (pos_ != text_.size()) {
            return Fail("text after the object", error);
        }
        return has_key || Fail("no key", error);
    }

private:
    // Returns false so that a caller can set the reason and leave in one statement.
    static bool Fail(const std::string& why, std::string& error) {
        error = why;
        return false;
    }

    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    // On a mismatch the position stays put, so a caller can try something else at the same place.
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Matches a prefix only: "nullx" passes as null, and Object then fails on the x, where it
    // expects a comma or '}'. A text that ends within the word does not match.
    bool Word(const char* word) {
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) == 0) {
            pos_ += w.size();
            return true;
        }
        return false;
    }

    // Four hex digits give at most 0xFFFF, so three bytes are the longest form. For 0xE9 the
    // two-byte branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Appends the unescaped text to `out` and ends just past the closing quote. On failure, as
    // when the text ends first, `out` may hold a part of the string.
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                // Bytes outside escapes are copied as they are, so UTF-8 in the line passes
                // through unchanged.
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    unsigned code = 0;
                    const char* begin = text_.data() + pos_;
                    // The length is checked first so that from_chars stays within the text.
                    // Comparing the end pointer demands all four digits: in 00g1 the conversion
                    // stops at g, and the string is refused.
                    if (pos_ + 4 > text_.size() ||
                        std::from_chars(begin, begin + 4, code, 16).ptr != begin + 4) {
                        return false;
                    }
                    pos_ += 4;
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // Tries each kind in turn at the same position, which works because a failed Word does not
    // move it. Numbers come last, as whatever is left must convert.
    bool Any(Value& value) {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            std::string text;
            if (!String(text)) {
                return false;
            }
            value = std::move(text);
            return true;
        }
        if (Word("null")) {
            value = Null{};
            return true;
        }
        if (Word("true")) {
            value = true;
            return true;
        }
        if (Word("false")) {
            value = false;
            return true;
        }
        double number = 0;
        const char* begin = text_.data() + pos_;
        const auto result = std::from_chars(begin, text_.data() + text_.size(), number);
        // A number too large for a double, such as 1e999, sets the error code and is refused.
        if (result.ec != std::errc{} || result.ptr == begin) {
            return false;
        }
        // Moves on by the characters converted: four for 12.5, leaving the comma or brace to
        // Object.
        pos_ += static_cast<std::size_t>(result.ptr - begin);
        value = number;
        return true;
    }

    // Maps the name to a member by its kind: texts first, then numbers, then the one count. A new
    // field of Record must be added here, or lines that carry it are refused.
    static bool Assign(Record& record, const std::string& name, const Value& value,
                       std::string& error) {
        std::string* text = name == "key"         ? &record.key
                            : name == "figure"    ? &record.figure
                            : name == "unit"      ? &record.unit
                            : name == "shown"     ? &record.shown
                            : name == "target"    ? &record.target
                            : name == "reference" ? &record.reference
                            : name == "note"      ? &record.note
                                                  : nullptr;
        if (text != nullptr) {
            // Null is refused here too; only the number fields take it.
            if (!std::holds_alternative<std::string>(value)) {
                return Fail("\"" + name + "\" is no string", error);
            }
            *text = std::get<std::string>(value);
            return true;
        }
        double* number = name == "value"             ? &record.value
                         : name == "limit"           ? &record.limit
                         : name == "reference_value" ? &record.reference_value
                                                     : nullptr;
        if (number != nullptr) {
            // Null stands for a figure not taken and becomes NaN.
            if (std::holds_alternative<Null>(value)) {
                *number = NAN;
            } else if (std::holds_alternative<double>(value)) {
                *number = std::get<double>(value);
            } else {
                return Fail("\"" + name + "\" is no number", error);
            }
            return true;
        }
        if (name == "failures") {
            const double* count = std::get_if<double>(&value);
            // Any has only doubles for numbers, so a whole count is recognised by a round trip
            // through int: 2.5 becomes 2 and differs, while 3.0 passes as 3.
            if (count == nullptr || *count < 0 ||
                *count != static_cast<double>(static_cast<int>(*count))) {
                return Fail("\"failures\" is no count", error);
            }
            record.failures = static_cast<int>(*count);
            return true;
        }
        return Fail("unknown field \"" + name + "\"", error);
    }

    // A reference, not a copy, so the text must outlive the parser; in ParseRecord the parser is a
    // temporary that ends before `line` does.
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Record> ParseRecord(const std::string& line, std::string& error) {
    Record record;
    if (!Parser(line).Object(record, error)) {
        return std::nullopt;
    }
    return record;
}

std::vector<Record> ReadRecords(const std::string& path, std::vector<std::string>& errors) {
    std::vector<Record> records;
    std::ifstream file(path);
    std::string line;
    // The number goes up for blank lines as well, so errors carry the line's true place in the
    // file.
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::string error;
        if (std::optional<Record> record = ParseRecord(line, error)) {
            records.push_back(std::move(*record));
        } else {
            // A bad line costs only itself: reading goes on with the next one.
            errors.push_back(path + ":" + std::to_string(number) + ": " + error);
        }
    }
    return records;
}

}  // namespace tolvera::bench
