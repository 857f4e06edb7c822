// The launcher's only door to the operating system. Everything outside src/platform reaches
// processes, sockets, locks, machine facts and the desktop through these declarations; each
// operating system supplies one implementation folder (posix/ here).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Process and folders -------------------------------------------------------------------

int ProcessId();
// Absolute path of the running executable; empty when unknown.
std::string ExecutablePath();
// Folder of the running executable (absolute, no trailing "/"); "." when unknown.
std::string ExecutableFolder();
bool SetCurrentDirectory(const std::string& folder);
std::string CurrentDirectory();
// True when `path` names a place without help from the current folder.
bool IsAbsolutePath(std::string_view path);
// Writes `contents` to `path` (created or truncated) and flushes it to stable storage.
bool WriteFileDurably(const std::string& path, std::string_view contents);
// Marks a file executable for its owner (mirrors carry no permission bits).
bool MakeExecutable(const std::string& path);
// Stops the process where it stands until it is continued or killed. Only for tests that must
// interrupt a process at a chosen moment.
void SuspendSelf();

// ---- Environment and machine facts ---------------------------------------------------------

std::optional<std::string> GetEnv(const std::string& name);
bool SetEnv(const std::string& name, const std::string& value);
// The user's profile folder, where per-user caches live (USERPROFILE on Windows): the home folder
// ($HOME) here; nullopt when it is not set or empty.
std::optional<std::string> UserProfileFolder();
// The user's default locale as a Windows locale number (LCID); 0x0409 when unknown. Taken from
// the first non-empty of LC_ALL, LC_MESSAGES and LANG.
uint32_t UserLocaleId();
// The locale number of a POSIX locale name ("ja_JP.UTF-8", "pt_BR", "de@euro"); a language
// without a known territory gives that language's primary locale; 0x0409 when unknown.
uint32_t LocaleIdFromName(std::string_view locale_name);
// The country of the user's default locale (same variables as UserLocaleId) as its ISO 3166
// two-letter name in capitals; nullopt when the locale names no country ("C", "ja", unset).
std::optional<std::string> UserLocaleCountry();
// The country part of a POSIX locale name ("ja_JP.UTF-8" gives "JP"); nullopt when there is
// none or it is not two letters.
std::optional<std::string> CountryFromLocaleName(std::string_view locale_name);
// The folder where this user's fonts are installed and found ($XDG_DATA_HOME/fonts, else
// $HOME/.local/share/fonts); empty when neither variable is usable. It may not exist yet.
std::string UserFontFolder();
// Bytes available to the user on the volume holding `path`; nullopt when the query fails.
std::optional<uint64_t> FreeDiskSpace(const std::string& path);
// Whether the process may create entries in the existing folder `path` (a read-only mount says
// no even to root).
bool FolderIsWritable(const std::string& path);
// Whether the system can name `path` at all: no NUL byte, no piece longer than the volume's
// name limit, the whole within the path limit. Nothing is created to find out.
bool PathIsNameable(const std::string& path);
std::string ComputerName();
// CPUID leaf 0: the sum of the eight 16-bit halves of its four 32-bit registers
// (SumOfHalves); 0 where CPUID does not exist.
uint32_t CpuidLeaf0Sum();
// The processor signature of the device identifier: the sum of the low and the high 16 bits of
// each register, as an unsigned 32-bit number.
uint32_t SumOfHalves(const std::array<uint32_t, 4>& registers);
// Hardware addresses of the network adapters in interface order, loopback skipped.
std::vector<std::vector<uint8_t>> AdapterAddresses();
std::string MachineId();
std::string CpuName();
// CPU time the calling thread has used so far, in microseconds (0 when the system cannot say).
int64_t ThreadCpuMicroseconds();
// Time the calling thread has spent ready to run while the processors ran others, in
// microseconds (0 when the system cannot say).
int64_t ThreadWaitMicroseconds();
// Kernel release and the distribution's PRETTY_NAME.
std::string OsVersion();
std::string OsProductName();

// ---- Processes and links -------------------------------------------------------------------

// Starts `argv[0]` with the arguments (never through a shell) in `working_folder` (empty:
// inherit). Returns the process id, or -1 on failure.
int StartProcess(const std::vector<std::string>& argv, const std::string& working_folder = {});
// Opens an http or https link in the user's browser; anything else is refused (false).
bool OpenLink(const std::string& url);
// True when a graphical session is reachable (an X11 or Wayland display is named).
bool HasDisplay();
// True when the process runs with the superuser's rights (effective user id 0).
bool IsSuperuser();

// ---- Autostart ----------------------------------------------------------------------------

enum class AutostartResult { kWritten, kAlreadySet, kFailed };
// The login autostart entry named `name` that starts `executable`.
AutostartResult SetAutostart(const std::string& name, const std::string& executable);
void RemoveAutostart(const std::string& name);
bool AutostartPoints(const std::string& name, const std::string& executable);

// ---- Per-user runtime folder, named locks and the launcher's socket ------------------------

// The per-user private runtime folder ($XDG_RUNTIME_DIR, or a 0700 folder under /tmp).
std::string RuntimeFolder();

// An advisory lock on a file named `name` in the runtime folder (the game instance lock).
class NamedLock {
 public:
  virtual ~NamedLock() = default;
};
// Takes the lock; null when another process holds it.
std::unique_ptr<NamedLock> TryTakeNamedLock(const std::string& name);
// True when another process holds the named lock (the probe takes and drops it at once).
bool IsNamedLockHeld(const std::string& name);

enum class LockResult { kTaken, kHeldElsewhere, kFailed };
// An exclusive advisory lock on the file at `path` (created when missing, never through a
// link), held while `lock` lives; a started process does not inherit it. kFailed when the file
// cannot be opened or locked.
LockResult LockFile(const std::string& path, std::unique_ptr<NamedLock>* lock);
// As LockFile, but waits up to `wait_ms` for the holder to let go before answering
// kHeldElsewhere.
LockResult LockFileWaiting(const std::string& path, std::unique_ptr<NamedLock>* lock, int wait_ms);

// One record exchanged with the launcher over its socket.
struct Message {
  uint32_t message = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
  std::string payload;
};

// Record size limit: longer records close the connection.
inline constexpr size_t kMaxMessagePayload = 64 * 1024;

// The listening side of the per-user socket named `name` in the runtime folder. Only peers
// running as the same user are accepted. Records arrive on the server's own thread through
// `on_message` with a connection id; `on_closed` tells when a connection ended (the peer's end,
// a bad record, idleness, or room made for a newer peer).
class MessageServer {
 public:
  virtual ~MessageServer() = default;
  // Sends a record to one connected peer; false when it is gone.
  virtual bool Send(int connection, const Message& message) = 0;
  virtual bool IsConnected(int connection) = 0;
};
struct MessageServerCallbacks {
  std::function<void(int connection, const Message&)> on_message;
  std::function<void(int connection)> on_closed;
  // Asked on the server's thread for every record before it is delivered: true makes its
  // connection long-lived (the game's registration), exempt from the idle limit and never closed
  // to make room. Unset: no connection is long-lived.
  std::function<bool(const Message&)> keeps_open;
};
// What the listening side holds at most, so that peers of the same user that connect and say
// nothing (or a process that ran out of descriptors) can neither exhaust the launcher's
// descriptors nor make it spin.
struct MessageServerLimits {
  // Connections held at once. A peer arriving at the limit closes the connection that has been
  // silent longest among those not long-lived; when every one is long-lived it is refused.
  size_t max_peers = 64;
  // A connection that is not long-lived and sends nothing for this long is closed.
  int idle_ms = 30000;
  // When accepting fails for want of descriptors or memory, the socket is left alone this long,
  // doubled at every further failure up to `accept_backoff_max_ms`, instead of being polled again
  // at once while its peer waits.
  int accept_backoff_ms = 50;
  int accept_backoff_max_ms = 2000;
};
enum class ListenError {
  kNone,
  kInUse,   // another live process listens under that name
  kFailed,  // no runtime folder, a path too long for a socket, or a system error
};
// Null when the socket cannot be had; `error` (optional) tells why. A stale socket file of a
// dead instance is replaced.
std::unique_ptr<MessageServer> ListenInstanceSocket(const std::string& name,
                                                    MessageServerCallbacks callbacks,
                                                    ListenError* error = nullptr,
                                                    MessageServerLimits limits = {});

// The connecting side: a second launcher, or the game.
class MessageClient {
 public:
  virtual ~MessageClient() = default;
  virtual bool Send(const Message& message) = 0;
  // Waits up to `timeout_ms` for one record; nullopt on timeout or a closed connection.
  virtual std::optional<Message> Receive(int timeout_ms) = 0;
};
// How long a connect waits for a listener that does not take it (one that is stuck, or out of
// descriptors, with its queue of waiting peers full).
inline constexpr int kConnectTimeoutMs = 2000;
// Null when nobody listens, the listener is another user's, or it did not take the connection
// within `timeout_ms`.
std::unique_ptr<MessageClient> ConnectInstanceSocket(const std::string& name,
                                                     int timeout_ms = kConnectTimeoutMs);

// ---- Signals ------------------------------------------------------------------------------

// Calls `handler` (on a thread of its own, never inside a signal handler) when the process is
// asked to stop (SIGINT, SIGTERM). Installed once.
void OnTerminationRequest(std::function<void()> handler);
// True when standard input is a terminal.
bool StdinIsTerminal();
// True when standard output is a terminal (a line can be redrawn in place).
bool StdoutIsTerminal();

enum class LineReadResult { kLine, kTimeout, kEnd };
// Reads one line (without its line end) from standard input, waiting up to `timeout_ms`.
// kEnd when the input is closed or unreadable. Only one thread may read at a time.
LineReadResult ReadStdinLine(int timeout_ms, std::string* line);

// Single keys from a terminal on standard input: `on` switches the terminal to hand over each
// key at once and without echo; off puts back the settings it had. False when standard input is
// no terminal. The terminal's own signal keys (Ctrl-C) keep working.
bool SetStdinKeyMode(bool on);
enum class KeyReadResult { kKey, kTimeout, kEnd };
// Reads one key, waiting up to `timeout_ms`. Only one thread may read at a time.
KeyReadResult ReadStdinKey(int timeout_ms, char* key);

}  // namespace platform

namespace platform {

// The first IPv4 address the machine's own host name resolves to (dotted decimal), or "" when
// there is none. Used when the public-address echo service cannot be asked.
std::string HostIpv4Address();

}  // namespace platform
