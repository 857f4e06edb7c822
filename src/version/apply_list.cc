/*
 * Reads and writes the apply list as a JSON object holding a "version" string and a "fileList"
 * array, through base's JSON file helpers. Loading fills a local list and assigns it to the
 * caller's list only after every element has passed, so a failed load leaves that list as it was.
 */
#include "version/apply_list.h"

#include "base/json.h"

namespace version {

bool LoadApplyList(const std::string& path, ApplyList* list) {
  Json::Value root;
  if (!base::ReadJsonFile(path, &root) || !root.isObject()) return false;
  const Json::Value& version = root.get("version", Json::Value());
  const Json::Value& names = root.get("fileList", Json::Value());
  if (!version.isString() || !names.isArray()) return false;
  ApplyList loaded;
  loaded.version = version.asString();
  for (const Json::Value& name : names) {
    // Elements are taken as text; one without a text form cannot name a file.
    if (name.isString() || name.isNumeric() || name.isBool()) {
      loaded.files.push_back(name.asString());
    } else if (!name.isNull()) {
      return false;
    } else {
      // A null element keeps its place as an empty name instead of failing the load.
      loaded.files.emplace_back();
    }
  }
  *list = std::move(loaded);
  return true;
}

bool SaveApplyList(const std::string& path, const ApplyList& list) {
  // Nothing is written in this case, so any file already at `path` stays as it was, and the call
  // still reports success.
  if (list.version.empty() || list.files.empty()) return true;
  Json::Value root(Json::objectValue);
  root["version"] = list.version;
  Json::Value names(Json::arrayValue);
  for (const std::string& name : list.files) names.append(name);
  root["fileList"] = std::move(names);
  return base::WriteJsonFile(path, root);
}

}  // namespace version
