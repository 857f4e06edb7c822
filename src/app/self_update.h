// The launcher's self-update: after a launcher update staged a new launcher.exe, web-engine
// files or fonts in the update folder, the closing launcher hands over to a copy of itself,
// launcher_temp.exe, started with the word "replace". That finisher waits until the launcher
// has let go of its folder, puts the staged files in place, optionally starts the new launcher
// and deletes its own file.
//
// Safety contract:
// - One process at a time works on a launcher folder: the finisher takes the folder's
//   launcher.lock (the lock a running launcher holds for its whole run) before it touches
//   anything and keeps it until its lists are done. That is how it waits for the launcher to end,
//   and why two finishers, or a finisher and a new launcher, never process one list at once.
// - launcher.exe is replaced only by a rename of a file that carries the md5 the installed
//   launcher map names for it, so an interruption at any moment leaves the old executable or the
//   new one, never none and never a damaged one.
// - List entries that would leave their folder are refused.
#pragma once

#include <string>
#include <vector>

namespace model {
class LauncherModel;
}

namespace app {

inline constexpr char kFinisherFile[] = "launcher_temp.exe";
inline constexpr char kLauncherFile[] = "launcher.exe";
inline constexpr char kWebEngineUpdateList[] = "cef_update.txt";
// The run-after path of a restart: the launcher folder's launcher.exe, relative, as the finisher
// runs in the launcher folder.
inline constexpr char kRestartPath[] = "./launcher.exe";
// How long the finisher waits for the launcher (or another finisher) to let go of the folder
// before it gives up without touching anything.
inline constexpr int kFolderWaitMs = 60000;
// Tests only: the finisher stops itself (until continued or killed) at the named point, so a
// test can interrupt it exactly there: "locked", "launcher-checked", "launcher-replaced",
// "web-files-moved", "fonts-installed".
inline constexpr char kStopPointVariable[] = "LAUNCHER_TEST_FINISHER_STOP";

// Copies launcher.exe to launcher_temp.exe and starts it as
//   ./launcher_temp.exe replace SOURCE TARGET RUN_AFTER
// with SOURCE ./update/launcher.exe and TARGET ./launcher.exe when `replace_executable`, both
// empty otherwise. Arguments travel as an argument vector, so empty ones keep their place. A
// launcher_temp.exe that cannot be overwritten (an older finisher runs from it) is started as
// it is. Returns the finisher's process id, or -1. Runs in the launcher folder. `run_flags`
// (the front-end flags of the closing launcher's run, see FrontEndFlags) follow the five words;
// the finisher hands them on to the launcher it starts, so a restart continues the run the
// player asked for: on the console again, and without playing after "--no-play".
int StartSelfReplace(const std::string& run_after, bool replace_executable,
                     const std::vector<std::string>& run_flags = {});

// The finisher (command word "replace"); the process's exit code (always 0). The run-after
// launcher is started with `run_flags`.
int FinishSelfReplace(const std::string& source, const std::string& target,
                      const std::string& run_after, const std::vector<std::string>& run_flags = {});

// ---- The finisher's steps, each usable on its own ------------------------------------------

enum class LauncherSwap {
  kNothingStaged,  // no source given, or no staged file
  kReplaced,       // the staged file is the launcher now
  kRefused,        // it does not carry the map's md5 (or the map names none): dropped
  kFailed,         // it could not be put in place; the old launcher stays and so does the file
};
// Puts the staged launcher `source` over `target` when it carries the md5 that `map_path` (the
// launcher map promoted with the update that staged it) names for launcher.exe; `why` says what
// happened in words.
LauncherSwap PutStagedLauncherInPlace(const std::string& source, const std::string& target,
                                      const std::string& map_path, std::string* why);

struct WebEngineUpdateResult {
  // The list was there and is a JSON array; otherwise nothing was touched.
  bool listRead = false;
  std::vector<std::string> moved;
  // Entries that would leave their folder, or are not text: counted as failed.
  std::vector<std::string> refused;
  std::vector<std::string> failed;
  // The failed entries whose staged files are still there stay listed for the next hand-over.
  bool listKept = false;
};
// Moves every entry E of update_folder/cef_update.txt from update_folder/E to
// launcher_folder/E (folders created, the target replaced by a rename, or across volumes by a
// checked copy renamed into place). A move that fails leaves both files as they were; the list
// is then rewritten with the failed entries whose staged files are there, so the next exit's
// hand-over tries them again, and deleted otherwise.
WebEngineUpdateResult ApplyWebEngineUpdate(const std::string& update_folder,
                                           const std::string& launcher_folder);

// ---- The next start --------------------------------------------------------------------------

// Removes the temporaries that a process killed in the middle of a replacing write left in the
// launcher folder (a finisher killed while copying the new launcher.exe across volumes leaves a
// launcher.exe.tmp… as big as the launcher, one killed while the closing launcher copied itself
// a launcher_temp.exe.tmp…): only the temporary names (base::TemporaryNameFor) of the files the
// launcher and its finisher write there, in save/ and in update/, never anything else, and none
// of this process's own. The caller holds the folder's launcher.lock, so neither a finisher nor
// another launcher can be writing one of them. The paths removed, relative to the folder.
std::vector<std::string> RemoveStaleTemporaries(const std::string& launcher_folder);

// ---- The closing launcher --------------------------------------------------------------------

// What the player chose at the restart question: hand over and start the new launcher.
struct RestartRequest {
  bool requested = false;
  // A new launcher.exe is staged (the value of replaceLauncherPending when the player confirmed).
  bool replaceExecutable = false;
};

// The last step of the exit order, after the worker has ended: when a launcher, web-engine or
// font update waits (or the player asked for the restart), removes the installed fonts if a font
// update waits, then starts the one finisher of this exit, with the run-after launcher when a
// restart was asked for. Nothing happens when nothing waits. Thread 0.
// `run_flags`: the front-end flags of this run, which the restarted launcher gets too.
void HandOverAtExit(model::LauncherModel& model, const RestartRequest& restart,
                    const std::vector<std::string>& run_flags = {});

}  // namespace app
