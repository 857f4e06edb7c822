// Machine facts, free space and the user's locale on POSIX systems.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// Equals the value the table gives "en" and "en_US" (0x0409 is 1033), so every fallback lands on
// the same locale as a plain English setting.
constexpr uint32_t kEnglishUnitedStates = 0x0409;

struct LocaleEntry {
  std::string_view name;  // "ll" or "ll_CC"
  uint32_t lcid;
};

// Locale numbers of the languages the launcher ships, with their regional variants, plus the
// common English ones. A bare language names its primary locale. Names without an entry give
// English, as do locales the launcher has no language for.
constexpr LocaleEntry kLocales[] = {
    {"en", 1033},     {"en_US", 1033},  {"en_GB", 2057},  {"en_AU", 3081},  {"en_CA", 4105},
    {"en_NZ", 5129},  {"en_IE", 6153},  {"zh", 2052},     {"zh_CN", 2052},  {"zh_SG", 4100},
    {"zh_TW", 1028},  {"zh_HK", 3076},  {"zh_MO", 5124},  {"ja", 1041},     {"ja_JP", 1041},
    {"ko", 1042},     {"ko_KR", 1042},  {"vi", 1066},     {"vi_VN", 1066},  {"fr", 1036},
    {"fr_FR", 1036},  {"fr_BE", 2060},  {"fr_CA", 3084},  {"fr_CH", 4108},  {"fr_LU", 5132},
    {"fr_MC", 6156},  {"id", 1057},     {"id_ID", 1057},  {"it", 1040},     {"it_IT", 1040},
    {"it_CH", 2064},  {"es", 3082},     {"es_ES", 3082},  {"es_MX", 2058},  {"es_GT", 4106},
    {"es_CR", 5130},  {"es_PA", 6154},  {"es_DO", 7178},  {"es_VE", 8202},  {"es_CO", 9226},
    {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298}, {"es_CL", 13322}, {"es_UY", 14346},
    {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466},
    {"es_PR", 20490}, {"es_US", 21514}, {"tr", 1055},     {"tr_TR", 1055},  {"th", 1054},
    {"th_TH", 1054},  {"pt", 2070},     {"pt_PT", 2070},  {"pt_BR", 1046},  {"ar", 1025},
    {"ar_SA", 1025},  {"ar_IQ", 2049},  {"ar_EG", 3073},  {"ar_LY", 4097},  {"ar_DZ", 5121},
    {"ar_MA", 6145},  {"ar_TN", 7169},  {"ar_OM", 8193},  {"ar_YE", 9217},  {"ar_SY", 10241},
    {"ar_JO", 11265}, {"ar_LB", 12289}, {"ar_KW", 13313}, {"ar_AE", 14337}, {"ar_BH", 15361},
    {"ar_QA", 16385}, {"ru", 1049},     {"ru_RU", 1049},  {"de", 1031},     {"de_DE", 1031},
    {"de_CH", 2055},  {"de_AT", 3079},  {"de_LU", 4103},  {"de_LI", 5127},  {"pl", 1045},
    {"pl_PL", 1045},  {"ms", 1086},     {"ms_MY", 1086},  {"ms_BN", 2110},
};

// A linear scan with exact, case-sensitive matching, so "EN_us" finds nothing; the first entry
// with the name wins.
std::optional<uint32_t> FindLocale(std::string_view name) {
  for (const auto& entry : kLocales) {
    if (entry.name == name) return entry.lcid;
  }
  return std::nullopt;
}

// A missing or unreadable file gives an empty string, and getline leaves out the line end.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string Trim(std::string text) {
  // Each char is cast to unsigned char first, because isspace on a negative char is undefined. A
  // string of only blanks comes back empty.
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

}  // namespace

// The exact region is tried before the bare language. For example, "de_AT.UTF-8@euro" becomes
// "de_AT" and is found, while "de_XX" falls back to "de". "C", "POSIX" and the empty string match
// neither, so they give English.
uint32_t LocaleIdFromName(std::string_view locale_name) {
  // ll[_CC][.codeset][@modifier]
  std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  std::string_view language = name.substr(0, name.find('_'));
  if (auto lcid = FindLocale(name)) return *lcid;
  if (auto lcid = FindLocale(language)) return *lcid;
  return kEnglishUnitedStates;
}

std::string UserFontFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  auto data = GetEnv("XDG_DATA_HOME");
  if (data && IsAbsolutePath(*data)) return *data + "/fonts";
  // The HOME fallback must be absolute as well; with neither variable usable, the result is empty
  // and callers must handle that.
  auto home = GetEnv("HOME");
  if (home && IsAbsolutePath(*home)) return *home + "/.local/share/fonts";
  return {};
}

std::optional<std::string> UserProfileFolder() {
  auto home = GetEnv("HOME");
  // Unlike UserFontFolder, a relative HOME is returned as it stands; only an unset or empty one is
  // refused.
  if (!home || home->empty()) return std::nullopt;
  return home;
}

uint32_t UserLocaleId() {
  // The first non-empty variable decides alone. A set but unknown value gives English without
  // looking at the later variables.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = GetEnv(variable);
    if (value && !value->empty()) return LocaleIdFromName(*value);
  }
  return kEnglishUnitedStates;
}

std::optional<std::string> CountryFromLocaleName(std::string_view locale_name) {
  std::string_view name = locale_name.substr(0, locale_name.find_first_of(".@"));
  const size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  std::string_view country = name.substr(underscore + 1);
  // Only a two-letter region counts: "en_US_POSIX" gives "US_POSIX" and is refused. "pt_br.UTF-8"
  // gives "BR".
  if (country.size() != 2) return std::nullopt;
  std::string out;
  for (char c : country) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<std::string> UserLocaleCountry() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = GetEnv(variable);
    // The first non-empty variable decides even when it carries no country; a later variable is
    // not asked.
    if (value && !value->empty()) return CountryFromLocaleName(*value);
  }
  return std::nullopt;
}

std::optional<uint64_t> FreeDiskSpace(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free to unprivileged users, which can be fewer than f_bfree, and
  // f_frsize turns that count into bytes.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

bool FolderIsWritable(const std::string& path) {
  // X_OK is needed too, because entries can only be created in a folder that can be searched.
  // access checks the real user id, not the effective one.
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool PathIsNameable(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || path.size() >= PATH_MAX) {
    return false;
  }
  // The name limit of the volume the path would land on: its nearest existing folder.
  std::string existing = path;
  long name_max = -1;
  // pathconf fails on parts that do not exist yet, so the path is cut back one component at a
  // time. For example, "/mnt/new/a" is tried as "/mnt/new", then "/mnt", which exists.
  while (!existing.empty()) {
    name_max = ::pathconf(existing.c_str(), _PC_NAME_MAX);
    if (name_max > 0) break;
    size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) break;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
    // Cutting "/x" at its leading slash gives "/", which is probed directly here so the loop stops
    // at the root. A relative path with no slash left stops at the break above.
    if (existing == "/" && ::pathconf("/", _PC_NAME_MAX) > 0) {
      name_max = ::pathconf("/", _PC_NAME_MAX);
      break;
    }
  }
  // Without any answer, the compile-time limit is used.
  if (name_max <= 0) name_max = NAME_MAX;
  size_t start = 0;
  // The "<=" also checks the empty part after a trailing slash. Empty parts from "//" have length
  // 0 and always pass.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (static_cast<long>(end - start) > name_max) return false;
    start = end + 1;
  }
  return true;
}

std::string ComputerName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // One byte is kept back and the buffer is zeroed, so the name stays terminated even if
  // gethostname truncates it without a terminator.
  if (::gethostname(buffer, sizeof(buffer) - 1) != 0) return {};
  return buffer;
}

uint32_t SumOfHalves(const std::array<uint32_t, 4>& registers) {
  uint32_t sum = 0;
  // Each register adds its low and high 16 bits. For example, 0x00010002 adds 1 + 2 = 3. Four
  // registers add at most 4 × 0x1FFFE, so the sum never wraps.
  for (uint32_t value : registers) sum += (value & 0xFFFFu) + (value >> 16);
  return sum;
}

// Returns 0 when the instruction is unavailable or when the leaf cannot be read.
uint32_t CpuidLeaf0Sum() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return 0;
  return SumOfHalves({eax, ebx, ecx, edx});
#else
  return 0;
#endif
}

std::vector<std::vector<uint8_t>> AdapterAddresses() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  struct Adapter {
    int index;
    std::vector<uint8_t> address;
  };
  std::vector<Adapter> adapters;
  for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Only link-layer (AF_PACKET) entries carry hardware addresses. Loopback is skipped.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
    // The reported length is capped at the size of sll_addr so the copy stays inside the
    // structure. Entries with no address are skipped.
    size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
    if (length == 0) continue;
    adapters.push_back({link->sll_ifindex, {link->sll_addr, link->sll_addr + length}});
  }
  ::freeifaddrs(list);
  // Sorting by interface index gives a fixed order whatever order getifaddrs lists them in. Being
  // stable, equal indices keep their list order.
  std::stable_sort(adapters.begin(), adapters.end(),
                   [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
  std::vector<std::vector<uint8_t>> addresses;
  for (auto& adapter : adapters) addresses.push_back(std::move(adapter.address));
  return addresses;
}

std::string MachineId() {
  return Trim(FirstLine("/etc/machine-id"));
}

std::string CpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    auto colon = line.find(':');
    if (colon != std::string::npos) return Trim(line.substr(colon + 1));
  }
  return {};
}

int64_t ThreadCpuMicroseconds() {
  struct timespec used;
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return 0;
  // For example, 2 s and 500000 ns give 2000500 µs. A failed clock read gives 0.
  return int64_t{used.tv_sec} * 1000000 + used.tv_nsec / 1000;
}

int64_t ThreadWaitMicroseconds() {
  // "on-CPU ns, run-queue wait ns, time slices" (needs the scheduler statistics in the kernel).
  std::ifstream in("/proc/thread-self/schedstat");
  long long running = 0, waiting = 0;
  // The second field is the time spent waiting in the run queue, in nanoseconds. If the file is
  // missing or cannot be parsed, the result is 0.
  if (!(in >> running >> waiting)) return 0;
  return waiting / 1000;
}

std::string OsVersion() {
  struct utsname name;
  if (::uname(&name) != 0) return {};
  // This is the kernel release string, not the distribution's.
  return name.release;
}

std::string OsProductName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      // Skips the 12 characters of "PRETTY_NAME=". A matching pair of outer quotes is removed, but
      // escapes inside are left as they are. If the first file exists but has no such line, the
      // second file is still read.
      std::string value = Trim(line.substr(12));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return {};
}

bool HasDisplay() {
  // Only checks that a variable is set; no connection to a display is tried.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    auto value = GetEnv(variable);
    if (value && !value->empty()) return true;
  }
  return false;
}

bool IsSuperuser() {
  // Uses the effective user id, so a setuid-root run also counts.
  return ::geteuid() == 0;
}

}  // namespace platform
