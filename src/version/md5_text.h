// MD5 texts as the version maps carry them, and the map entries whose file can be verified.
#pragma once

#include <string>
#include <string_view>

#include "version/version_map.h"

namespace version {

// The md5 of an empty file.
inline constexpr std::string_view kEmptyFileMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// True when both texts name the same digest: hex digits compare without regard to case.
bool SameMd5(std::string_view a, std::string_view b);
// True for exactly 32 hex digits (either case).
bool IsMd5Text(std::string_view text);
// Whether the file an entry describes can be verified once it is written: its md5 is a digest
// and its size agrees with it (only an empty file has size 0; no size is negative or beyond
// kMaxFileSize). False with
// the reason in `why` otherwise; such a file is never installed, since nothing could show that
// the bytes written are the release's.
bool EntryCanBeChecked(const VersionFileEntry& entry, std::string* why);

}  // namespace version
