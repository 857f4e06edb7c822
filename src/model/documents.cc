/*
 * Converts the launcher's JSON documents to and from their records. Settings and install log are
 * both read and written; the server configuration and the channel file are only read. Each reader
 * fills fields member by member into a record the caller owns, so values already in the record
 * stay when their member is absent. The server lists are appended to, and the channel reader
 * starts from empty texts. FindGamePath works on raw text, so it can still recover the game folder
 * when the settings document does not parse.
 */
#include "model/documents.h"

#include "base/json.h"

namespace model {

namespace {

// A value a list member takes as one text: a string as it is, a number or a boolean in its JSON
// form ("8443", "true"). Null, objects and arrays have no such form.
bool ScalarText(const Json::Value& value, std::string* text) {
  if (!value.isString() && !value.isNumeric() && !value.isBool()) return false;
  *text = value.asString();
  return true;
}

// A list member: an array contributes each element as a text, any other value itself as one
// text. Nulls, and objects or arrays where a text is expected, contribute nothing.
void AppendStrings(const Json::Value& root, const char* name, std::vector<std::string>* list) {
  // A non-object root or an absent member leaves the list untouched. Nothing clears the list, so
  // reading the same document twice doubles its entries.
  if (!root.isObject() || !root.isMember(name)) return;
  const Json::Value& value = root[name];
  std::string text;
  // For example ["a", 8443, null] appends "a" and "8443".
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      if (ScalarText(element, &text)) list->push_back(text);
    }
  } else if (ScalarText(value, &text)) {
    list->push_back(text);
  }
}

// The member `language` of a per-language section, else its member "en"; null when neither.
const Json::Value* SectionValue(const Json::Value& root, const char* section,
                                const std::string& language) {
  if (!root.isObject() || !root.isMember(section)) return nullptr;
  const Json::Value& value = root[section];
  if (!value.isObject()) return nullptr;
  // The requested language wins over "en" even when its value is null or of the wrong type; the
  // callers check the type themselves.
  if (value.isMember(language)) return &value[language];
  if (value.isMember("en")) return &value["en"];
  return nullptr;
}

std::string StringMember(const Json::Value& object, const char* name) {
  // Starts empty, so a member that GetString does not take yields an empty text.
  std::string out;
  base::GetString(object, name, &out);
  return out;
}

}  // namespace

// languageCode is not read here; the caller derives it from languageType.
void ReadEnvSettings(const Json::Value& root, EnvSettings* s) {
  base::GetInt32(root, "languageType", &s->languageType);
  base::GetString(root, "gamePath", &s->gamePath);
  base::GetBool(root, "closeToHide", &s->closeToHide);
  base::GetBool(root, "autoUpdate", &s->autoUpdate);
  base::GetBool(root, "downloadLimit", &s->downloadLimit);
  base::GetInt32(root, "downloadSpeed", &s->downloadSpeed);
  base::GetBool(root, "predlcLimit", &s->predlcLimit);
  base::GetInt32(root, "predlcSpeed", &s->predlcSpeed);
  base::GetBool(root, "automaticStart", &s->automaticStart);
}

// languageCode is left out because it is derived, not stored.
Json::Value WriteEnvSettings(const EnvSettings& s) {
  Json::Value root(Json::objectValue);
  root["languageType"] = s.languageType;
  root["gamePath"] = s.gamePath;
  root["closeToHide"] = s.closeToHide;
  root["autoUpdate"] = s.autoUpdate;
  root["downloadLimit"] = s.downloadLimit;
  root["downloadSpeed"] = s.downloadSpeed;
  root["predlcLimit"] = s.predlcLimit;
  root["predlcSpeed"] = s.predlcSpeed;
  root["automaticStart"] = s.automaticStart;
  return root;
}

std::optional<std::string> FindGamePath(std::string_view text) {
  constexpr std::string_view kName = "\"gamePath\"";
  // Every occurrence of the quoted name is tried in turn, at any nesting depth, until one gives a
  // complete, non-empty string value.
  for (size_t at = text.find(kName); at != std::string_view::npos;
       at = text.find(kName, at + kName.size())) {
    size_t i = at + kName.size();
    auto skip_blanks = [&] {
      while (i < text.size() &&
             (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    };
    skip_blanks();
    // An occurrence not followed by a colon, such as the name appearing as a value, is passed
    // over, and the search resumes after it.
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    skip_blanks();
    if (i >= text.size() || text[i] != '"') continue;
    // The string literal up to its closing quote, escapes included; the JSON reader decodes it.
    size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // An unterminated literal, as in a document cut short, moves on to the next occurrence. A
    // backslash as the last character can push end past the size, and this check covers that too.
    if (end >= text.size()) continue;
    // Wrapping the literal in brackets lets the JSON reader decode its escapes: the text "D:\\G"
    // becomes ["D:\\G"], whose element is D:\G.
    std::string array(1, '[');
    array.append(text.substr(i, end - i + 1));
    array.push_back(']');
    Json::Value value;
    // A literal the reader rejects, or one that decodes to an empty path, does not end the search.
    if (!base::ParseJson(array, &value) || !value[0].isString() || value[0].asString().empty())
      continue;
    return value[0].asString();
  }
  return std::nullopt;
}

void ReadInstallLog(const Json::Value& root, InstallLog* log) {
  base::GetBool(root, "firstInstall", &log->firstInstall);
  base::GetUInt64(root, "downloadSize", &log->downloadSize);
  base::GetUInt64(root, "downloadSpeed", &log->downloadSpeed);
  base::GetUInt64(root, "downloadTime", &log->downloadTime);
  base::GetString(root, "downloadVersion", &log->downloadVersion);
}

Json::Value WriteInstallLog(const InstallLog& log) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = log.firstInstall;
  // The explicit UInt64 keeps sizes above the 32-bit range exact in the written document.
  root["downloadSize"] = Json::UInt64(log.downloadSize);
  root["downloadSpeed"] = Json::UInt64(log.downloadSpeed);
  root["downloadTime"] = Json::UInt64(log.downloadTime);
  root["downloadVersion"] = log.downloadVersion;
  return root;
}

// Scalars are replaced when present; GateURLs and DlcURLs add to what the record already holds.
void ReadServerConfig(const Json::Value& root, ServerConfig* c) {
  base::GetString(root, "GateKey", &c->gateKey);
  AppendStrings(root, "GateURLs", &c->gateUrls);
  base::GetBool(root, "QaGate", &c->qaGate);
  AppendStrings(root, "DlcURLs", &c->dlcUrls);
  base::GetString(root, "ActivityURL", &c->activityUrl);
  base::GetInt32(root, "RefreshInterval", &c->refreshInterval);
  base::GetInt32(root, "UpdateInterval", &c->updateInterval);
  base::GetString(root, "TrackURL", &c->trackUrl);
  base::GetBool(root, "DisableAutoEnterGame", &c->disableAutoEnterGame);
  base::GetString(root, "CaFile", &c->caFile);
  base::GetString(root, "AttributionURL", &c->attributionUrl);
  base::GetString(root, "PublicIpURL", &c->publicIpUrl);
  base::GetBool(root, "AllowHttp", &c->allowHttp);
  base::GetBool(root, "Telemetry", &c->telemetry);
}

void ReadChannelConfig(const Json::Value& root, const std::string& language, ChannelTexts* texts) {
  *texts = ChannelTexts();
  if (!root.isObject()) return;

  // The root is known to be an object here, so a missing member reads as null, and null is not an
  // array.
  const Json::Value& overrides = root["OverwriteStrings"];
  if (overrides.isArray()) {
    for (const Json::Value& item : overrides) {
      // Items without string key and value are skipped; a repeated key keeps the last value.
      if (item.isObject() && item["key"].isString() && item["value"].isString()) {
        texts->textOverrides[item["key"].asString()] = item["value"].asString();
      }
    }
  }

  if (const Json::Value* titles = SectionValue(root, "Titles", language)) {
    // Only these two titles are taken from the language section; other members are ignored.
    for (const char* name : {"title_main", "title_sub"}) {
      std::string text;
      if (base::GetString(*titles, name, &text)) texts->titleTable[name] = text;
    }
  }

  for (const char* section : {"Privacy", "Service"}) {
    const Json::Value* url = SectionValue(root, section, language);
    // The link key is the section name itself, and it is set only when the language's value is a
    // string.
    if (url && url->isString()) texts->linkTable[section] = url->asString();
  }

  const Json::Value* forum = SectionValue(root, "Forum", language);
  if (forum && forum->isArray()) {
    for (const Json::Value& item : *forum) {
      // The link key is "Forum_" plus the item's name, so item "A" links as "Forum_A"; two items
      // with the same name share one URL but both stay in the menu.
      std::string name = StringMember(item, "name");
      MenuLinkEntry entry{StringMember(item, "NormalImage"), StringMember(item, "HotImage"),
                          StringMember(item, "Tooltips"), "Forum_" + name};
      // An item missing either image is dropped whole, URL included.
      if (entry.normalImage.empty() || entry.hotImage.empty()) continue;
      texts->linkTable[entry.linkKey] = StringMember(item, "url");
      texts->menuLinks.push_back(std::move(entry));
    }
  }

  // The FAQ images come from the top-level FAQ object, while its URL and tooltip come from the
  // language member inside it, or from "en".
  if (root.isMember("FAQ") && root["FAQ"].isObject()) {
    const Json::Value& faq = root["FAQ"];
    MenuLinkEntry entry{StringMember(faq, "NormalImage"), StringMember(faq, "HotImage"), {}, "FAQ"};
    std::string url;
    if (const Json::Value* local = SectionValue(root, "FAQ", language)) {
      url = StringMember(*local, "url");
      entry.tooltip = StringMember(*local, "Tooltips");
    }
    // The FAQ entry follows the forum items; its URL stays empty when the FAQ has no language
    // section.
    if (!entry.normalImage.empty() && !entry.hotImage.empty()) {
      texts->linkTable["FAQ"] = url;
      texts->menuLinks.push_back(std::move(entry));
    }
  }
}

}  // namespace model
