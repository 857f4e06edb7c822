// JSON documents: reading with soft failure and typed member access, writing in the stored
// layout (one tab of indentation, members sorted by name).
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

namespace base {

// Parses `text`; false (with the reader's messages in `error`) when it is not JSON.
bool ParseJson(const std::string& text, Json::Value* value, std::string* error = nullptr);
// Reads and parses a file; false when it is missing, unreadable or not JSON.
bool ReadJsonFile(const std::string& path, Json::Value* value, std::string* error = nullptr);
// The styled form of the stored documents: tab indentation, raw UTF-8.
std::string ToStyledJson(const Json::Value& value);
// Compact form (no indentation or line breaks), raw UTF-8: telemetry bodies.
std::string ToCompactJson(const Json::Value& value);
// Writes the styled form atomically.
bool WriteJsonFile(const std::string& path, const Json::Value& value);

// Typed member reads: each sets `out` only when `object` is an object whose member `name` has
// the expected JSON type and fits the field; otherwise `out` keeps its value and false returns.
bool GetInt32(const Json::Value& object, const char* name, int32_t* out);
bool GetInt64(const Json::Value& object, const char* name, int64_t* out);
bool GetUInt64(const Json::Value& object, const char* name, uint64_t* out);
bool GetBool(const Json::Value& object, const char* name, bool* out);
bool GetString(const Json::Value& object, const char* name, std::string* out);

}  // namespace base
