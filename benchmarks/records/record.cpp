#include "records/record.h"

#include <charconv>
#include <cstdlib>

namespace tolvera::bench {
namespace {

void AppendString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double, so that the report judges the very
// figure the producer took.
void AppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, result.ptr);
}

}  // namespace

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "n/a";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

std::string ToJson(const Record& record) {
    std::string out = "{";
    const auto name = [&out](const char* field) {
        out += out.size() > 1 ? ", \"" : "\"";
        out += field;
        out += "\": ";
    };
    const auto text = [&](const char* field, const std::string& value) {
        name(field);
        AppendString(out, value);
    };
    const auto number = [&](const char* field, double value) {
        name(field);
        AppendNumber(out, value);
    };
    text("key", record.key);
    text("figure", record.figure);
    number("value", record.value);
    text("unit", record.unit);
    text("shown", record.shown);
    text("target", record.target);
    number("limit", record.limit);
    name("failures");
    out += std::to_string(record.failures);
    text("reference", record.reference);
    number("reference_value", record.reference_value);
    text("note", record.note);
    return out + "}";
}

std::string JsonString(const std::string& text) {
    std::string out;
    AppendString(out, text);
    return out;
}

// Binary, so that the Windows runtime writes no CR before each line end.
RecordFile::RecordFile(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {}

RecordFile::~RecordFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void RecordFile::Add(const Record& record) {
    if (file_ == nullptr) {
        return;
    }
    std::fprintf(file_, "%s\n", ToJson(record).c_str());
    std::fflush(file_);
}

void AddToRecordsFromEnvironment(const Record& record) {
    const char* path = std::getenv("TOLVERA_BENCH_RECORDS");
    if (path != nullptr && *path != '\0') {
        RecordFile(path).Add(record);
    }
}

}  // namespace tolvera::bench
