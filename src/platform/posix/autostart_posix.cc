// Login autostart as an XDG autostart desktop entry.
#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace platform {
namespace {

std::string AutostartFolder() {
  auto config = GetEnv("XDG_CONFIG_HOME");
  // The base directory rules ignore a relative value.
  if (config && IsAbsolutePath(*config)) return *config + "/autostart";
  auto home = GetEnv("HOME");
  if (!home || home->empty()) return {};
  return *home + "/.config/autostart";
}

std::string EntryPath(const std::string& name) {
  std::string folder = AutostartFolder();
  if (folder.empty()) return {};
  return folder + "/" + name + ".desktop";
}

// The Exec value that runs `executable` with no arguments. The argument is always quoted; inside
// the quotes '"', '`', '$' and '\' take a backslash. The value is then a desktop-entry string, so
// every backslash is doubled once more, and '%' is doubled so it is never read as a field code.
// Nullopt for paths that no entry can carry (line breaks, control characters).
std::optional<std::string> ExecValue(const std::string& executable) {
  std::string quoted = "\"";
  for (char c : executable) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else
      value += c;
  }
  return value;
}

std::string EntryText(const std::string& name, const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

bool AutostartPoints(const std::string& name, const std::string& executable) {
  std::string path = EntryPath(name);
  auto exec = ExecValue(executable);
  if (path.empty() || !exec) return false;
  std::ifstream in(path);
  if (!in) return false;
  bool points = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true") return false;
    if (line == "Exec=" + *exec) points = true;
  }
  return points;
}

AutostartResult SetAutostart(const std::string& name, const std::string& executable) {
  std::string path = EntryPath(name);
  auto exec = ExecValue(executable);
  if (path.empty() || !exec) return AutostartResult::kFailed;
  if (AutostartPoints(name, executable)) return AutostartResult::kAlreadySet;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string temp = path + ".tmp" + std::to_string(ProcessId());
  if (!WriteFileDurably(temp, EntryText(name, *exec))) {
    std::filesystem::remove(temp, ec);
    return AutostartResult::kFailed;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return AutostartResult::kFailed;
  }
  return AutostartResult::kWritten;
}

void RemoveAutostart(const std::string& name) {
  std::string path = EntryPath(name);
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace platform
