#include "base/json.h"

#include <exception>
#include <memory>
#include <sstream>

#include "base/file_io.h"

namespace base {

namespace {
constexpr int kMaxJsonDepth = 64;
}  // namespace

bool ParseJson(const std::string& text, Json::Value* value, std::string* error) {
  Json::CharReaderBuilder builder;
  // Every document of ours nests a few levels; a hostile one (a gate answer, a damaged record)
  // nesting thousands deep would otherwise recurse the parser off the thread's stack.
  builder["stackLimit"] = kMaxJsonDepth;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value parsed;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
  } catch (const std::exception& failure) {
    // The reader throws when the depth limit is reached; to callers that is unparsable text.
    errors = failure.what();
  }
  if (!ok) {
    if (error) *error = errors;
    return false;
  }
  *value = std::move(parsed);
  return true;
}

bool ReadJsonFile(const std::string& path, Json::Value* value, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  return ParseJson(text, value, error);
}

std::string ToStyledJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string ToCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool WriteJsonFile(const std::string& path, const Json::Value& value) {
  return WriteFileAtomically(path, ToStyledJson(value));
}

namespace {
const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}
// Integer members must be written as integers: 3.0 or "3" do not count.
bool IsIntegerType(const Json::Value& v) {
  return v.type() == Json::intValue || v.type() == Json::uintValue;
}
}  // namespace

bool GetInt32(const Json::Value& object, const char* name, int32_t* out) {
  const Json::Value* v = Member(object, name);
  if (!v || !IsIntegerType(*v) || !v->isInt()) return false;
  *out = v->asInt();
  return true;
}

bool GetInt64(const Json::Value& object, const char* name, int64_t* out) {
  const Json::Value* v = Member(object, name);
  if (!v || !IsIntegerType(*v) || !v->isInt64()) return false;
  *out = v->asInt64();
  return true;
}

bool GetUInt64(const Json::Value& object, const char* name, uint64_t* out) {
  const Json::Value* v = Member(object, name);
  if (!v || !IsIntegerType(*v) || !v->isUInt64()) return false;
  *out = v->asUInt64();
  return true;
}

bool GetBool(const Json::Value& object, const char* name, bool* out) {
  const Json::Value* v = Member(object, name);
  if (!v || !v->isBool()) return false;
  *out = v->asBool();
  return true;
}

bool GetString(const Json::Value& object, const char* name, std::string* out) {
  const Json::Value* v = Member(object, name);
  if (!v || !v->isString()) return false;
  *out = v->asString();
  return true;
}

}  // namespace base
