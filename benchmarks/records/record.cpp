/*
 * Turns benchmark records into single JSON lines and back, and appends them to files. One list of
 * fields, ForEachField, drives both directions: to_json visits it to write each member through a
 * Value overload, and ParseRecord visits it to find the member for a name and fill it through the
 * matching Read overload. ReadRecords applies ParseRecord line by line and collects errors beside
 * the good records, while RecordFile writes what ToJson gives.
 */
#include "records/record.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace tolvera::bench {
namespace {

using Json = nlohmann::ordered_json;

// Every field of a record with its name in the files, in the order the files hold them.
template <class AnyRecord, class Visit>
void ForEachField(AnyRecord& record, Visit visit) {
    // A member missing here is neither written nor accepted on reading, as ParseRecord knows field
    // names only from these calls.
    visit("key", record.key);
    visit("figure", record.figure);
    visit("value", record.value);
    visit("unit", record.unit);
    visit("shown", record.shown);
    visit("target", record.target);
    visit("limit", record.limit);
    visit("failures", record.failures);
    visit("reference", record.reference);
    visit("reference_value", record.reference_value);
    visit("note", record.note);
}

Json Value(const std::string& text) {
    return text;
}

// JSON has no NaN or infinity, so both become null, which Read turns back into NaN.
Json Value(double number) {
    return std::isfinite(number) ? Json(number) : Json(nullptr);
}

// Keeps a count an integer in the file; written as a double, 3 would become 3.0, which Read
// refuses for an int.
Json Value(int count) {
    return count;
}

// Each reads `value` into the field; false when it is not of the field's kind.
bool Read(const Json& value, std::string& text) {
    if (!value.is_string()) {
        return false;
    }
    text = value.get<std::string>();
    return true;
}

bool Read(const Json& value, double& number) {
    if (value.is_null()) {
        number = NAN;
        return true;
    }
    // Whole numbers pass too, so 6 and 6.0 both read as 6.0.
    if (!value.is_number()) {
        return false;
    }
    number = value.get<double>();
    return true;
}

bool Read(const Json& value, int& count) {
    // The library keeps -1 as signed and 2.0 as floating point, so both are refused; the bound
    // stops 2147483648 before it is narrowed to int.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > INT_MAX) {
        return false;
    }
    count = value.get<int>();
    return true;
}

// Strings that are no valid UTF-8 are written with replacement characters, never refused.
std::string Dump(const Json& json) {
    // Indent -1 puts everything on one line, and line breaks inside strings are escaped, which the
    // one-record-a-line format needs.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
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

void to_json(nlohmann::ordered_json& out, const Record& record) {
    out = Json::object();
    ForEachField(record, [&out](const char* name, const auto& field) { out[name] = Value(field); });
}

std::string ToJson(const Record& record) {
    return Dump(Json(record));
}

std::optional<Record> ParseRecord(const std::string& line, std::string& error) {
    Json object;
    try {
        object = Json::parse(line);
    } catch (const Json::parse_error& e) {
        error = e.what();
        return std::nullopt;
    }
    if (!object.is_object()) {
        error = std::string("no object but ") + object.type_name();
        return std::nullopt;
    }
    if (!object.contains("key")) {
        error = "no key";
        return std::nullopt;
    }
    // Fields absent from the line keep the defaults of Record.
    Record record;
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        bool read = false;
        // Visits the whole list for each name; the type of the matching member picks the Read
        // overload. Two flags keep an unknown name apart from a known one with an unfit value.
        ForEachField(record, [&](const char* field, auto& member) {
            if (name == field) {
                known = true;
                read = Read(value, member);
            }
        });
        if (!known) {
            error = "unknown field \"" + name + "\"";
            return std::nullopt;
        }
        if (!read) {
            error = "\"" + name + "\" is of the wrong kind: " + Dump(value);
            return std::nullopt;
        }
    }
    return record;
}

std::vector<Record> ReadRecords(const std::string& path, std::vector<std::string>& errors) {
    std::vector<Record> records;
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::string error;
        if (std::optional<Record> record = ParseRecord(line, error)) {
            records.push_back(std::move(*record));
        } else {
            errors.push_back(path + ":" + std::to_string(number) + ": " + error);
        }
    }
    return records;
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
    // Flushed at once, so the record has left this process's buffer even if the program ends
    // abnormally later.
    std::fflush(file_);
}

void AddToRecordsFromEnvironment(const Record& record) {
    const char* path = std::getenv("TOLVERA_BENCH_RECORDS");
    if (path != nullptr && *path != '\0') {
        // The temporary opens, appends and closes within this statement, so no file stays open
        // between records.
        RecordFile(path).Add(record);
    }
}

}  // namespace tolvera::bench
