// Whole-file reads and crash-safe whole-file writes of the launcher's documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* contents);
// The same for a file that may hold at most `max_bytes`: at most one byte more is read, so a
// huge file costs no more memory than an allowed one. False when it cannot be opened or read,
// or holds more (then *too_large is set, else cleared).
bool ReadWholeFileUpTo(const std::string& path, uint64_t max_bytes, std::string* contents,
                       bool* too_large);

enum class Durability {
  // The temporary file reaches stable storage before the rename: a power cut leaves the old or
  // the new document.
  kFlushToDisk,
  // Only the rename protects the document: a crashed process leaves the old or the new one; a
  // power cut may lose the latest. For records rewritten every second whose loss costs little.
  kRenameOnly,
};

// Writes `contents` to a temporary file beside `path` and renames it over `path`, so that a
// crash at any moment leaves either the old or the new document, never a half-written one.
// False (and the old file untouched) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         Durability durability = Durability::kFlushToDisk);

// A fresh name beside `path` (same folder, so a rename can replace `path`) for a file being
// written in its place: `path` + ".tmp<process id>_<counter>".
std::string TemporaryNameFor(const std::string& path);
// Whether the file name `name` (no folder) is one TemporaryNameFor gives for a file named
// `target_name`; `process_id` (optional) gets the process that made it.
bool IsTemporaryNameFor(std::string_view name, std::string_view target_name,
                        int* process_id = nullptr);

// Joins two path pieces with one "/"; an empty base yields the piece itself relative to ".".
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace base
