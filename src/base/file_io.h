// Whole-file reads and crash-safe whole-file writes of the launcher's documents.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* contents);

// Writes `contents` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so that a crash at any moment leaves either the old or the new document, never a
// half-written one. False (and the old file untouched) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// Joins two path pieces with one "/"; an empty base yields the piece itself relative to ".".
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace base
