// The language text table: the texts of one language file by key, and the channel
// configuration's overrides.
//
// A text is looked up by key: a key the loaded file lacks gives empty text (an override alone
// gives none); otherwise the override when there is one, else the file's text; then the
// two-character sequences "\r" and "\n" become carriage return and line feed. Texts are UTF-8,
// at most kMaxTextBytes each: a longer one, in the file or among the overrides, is left out (the
// key then has no text of its own; the console shows the English one) and the table says so
// once through its notice sink, however often the file is loaded or the text asked for.
//
// Threads: thread 0 only (the toolkit, the console front end, the channel configuration); the
// worker passes keys, never texts, and may ask only which language is loaded (CodeForAnyThread).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace resources {

class ResourcePackage;

class LanguageTexts {
 public:
  // The code whose file is loaded: "zh_CN" until the launcher loads its own language.
  const std::string& code() const { return code_; }
  // The same, as a copy for any thread (the reports name the loaded language from the worker).
  std::string CodeForAnyThread() const;
  // Makes `code` the table's language and loads "lang/<code>.ini" from `package` (from the
  // disk when no package is open). A missing file leaves the table empty. Overrides stay.
  void Load(const std::string& code, const ResourcePackage& package);
  // Replaces the loaded texts with those of a language file's contents (no code change).
  void LoadText(std::string_view ini_text);
  void Clear() { texts_.clear(); }
  // The channel configuration's overrides, key to text; replaces the previous ones.
  void SetOverrides(const std::map<std::string, std::string>& overrides);
  // Receives one line for each load that left texts out for their size; a line already said
  // is not said again. Unset: nothing is said. The launcher sends the lines to stderr and its
  // trace.
  void SetNoticeSink(std::function<void(const std::string&)> sink) { notice_ = std::move(sink); }

  // The text of `key` (see above); empty for a key the loaded file lacks.
  std::string Text(std::string_view key) const;
  // True when the loaded file has the key.
  bool Has(std::string_view key) const { return texts_.find(key) != texts_.end(); }
  size_t size() const { return texts_.size(); }

 private:
  std::string code_ = "zh_CN";
  mutable std::mutex shared_code_mutex_;
  std::string shared_code_ = "zh_CN";
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, std::string, std::less<>> overrides_;
  std::function<void(const std::string&)> notice_;
  std::set<std::string> said_;

  void LoadFrom(std::string_view ini_text, const std::string& source);
  void Notice(const std::string& line);
};

// "\r" and "\n" (backslash and letter) as carriage return and line feed; other backslashes
// stay as they are.
std::string ConvertLineBreaks(std::string_view text);

}  // namespace resources
