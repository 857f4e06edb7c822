// Segment plans and the resume file beside a partly downloaded target (target + ".cfg"):
// {"infoList": [{"begin": b, "end": e, "index": i}, ...], "md5": "..."}, tab-indented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace download {

inline constexpr int64_t kSegmentSize = 33554432;  // 32 MiB

// One outstanding byte range of a file; complete once begin > end. Offsets are 64-bit (files of
// tens of GiB); the index stays small (a 64 GiB file has 2048 segments).
struct Segment {
  int32_t index = 0;
  int64_t begin = 0;
  int64_t end = 0;  // inclusive
};

// Segments of a fresh download of `size` (> 0) bytes: 32 MiB pieces, the last one shorter.
std::vector<Segment> PlanSegments(int64_t size);

std::string ResumeFilePath(const std::string& target);

enum class ResumeParse {
  kUnusable,  // unreadable or not JSON: plan afresh, delete nothing
  kStale,     // other md5, no valid segment, or malformed: delete target and resume file
  kSegments,  // usable segments returned
  // Every listed segment is finished (the same md5): the whole file was written and its md5
  // check had not ended (a cancel took it). The target is judged by its md5, not thrown away.
  kFinished,
};
// Interprets a resume file's text for a target of `size` bytes that must have `md5`. Kept are
// the unfinished segments (begin <= end) that lie inside the file, each index once. Records of
// files below 2 GiB, written when offsets were 32-bit, read the same: the text has not changed.
ResumeParse ParseResumeFile(const std::string& text, const std::string& md5, int64_t size,
                            std::vector<Segment>* segments);
std::string ResumeFileText(const std::string& md5, const std::vector<Segment>& segments);

// Reads target + ".cfg"; a stale record deletes both the target and the record.
std::vector<Segment> LoadResumeFile(const std::string& target, const std::string& md5,
                                    int64_t size);
// Writes target + ".cfg" through a temporary file and a rename. Not flushed to stable storage:
// it is rewritten every second per transfer, and a record lost to a power cut costs only the
// resume (the whole-file md5 check catches any mismatch). False when it could not be written.
bool SaveResumeFile(const std::string& target, const std::string& md5,
                    const std::vector<Segment>& segments);
// True when target + ".cfg" parses and its "md5" is exactly `md5`.
bool ResumeFileMatches(const std::string& target, const std::string& md5);

}  // namespace download
