/*
 * Splits a download into fixed-size byte ranges and keeps the still-outstanding ranges in a JSON
 * record beside the target, tied to the md5 the finished file must have. Saving turns the segments
 * into text with ResumeFileText and writes it atomically. Loading reads the record, lets
 * ParseResumeFile classify it, and then deletes files according to the verdict. ResumeFileMatches
 * looks only at the recorded md5.
 */
#include "download/resume_file.h"

#include <set>

#include "base/file_io.h"
#include "base/json.h"
#include "version/file_utils.h"
#include "version/md5_text.h"

namespace download {

std::vector<Segment> PlanSegments(int64_t size) {
  std::vector<Segment> plan;
  // Zero or negative sizes give an empty plan.
  if (size <= 0) return plan;
  // Ceiling division: a size of 33554433 gives 2 segments, 0-33554431 and 33554432-33554432.
  const int64_t count = (size + kSegmentSize - 1) / kSegmentSize;
  plan.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t first = i * kSegmentSize;
    plan.push_back({static_cast<int32_t>(i), first, std::min(first + kSegmentSize, size) - 1});
  }
  return plan;
}

std::string ResumeFilePath(const std::string& target) {
  return target + ".cfg";
}

ResumeParse ParseResumeFile(const std::string& text, const std::string& md5, int64_t size,
                            std::vector<Segment>* segments) {
  // Cleared first, so every verdict except kSegments hands back an empty vector.
  segments->clear();
  Json::Value root;
  // Only text that is not JSON counts as unusable. Every other defect makes the record stale.
  if (!base::ParseJson(text, &root)) return ResumeParse::kUnusable;
  std::string recorded;
  if (!root.isObject() || !base::GetString(root, "md5", &recorded) ||
      !version::SameMd5(recorded, md5)) {
    return ResumeParse::kStale;
  }
  const Json::Value& list = root["infoList"];
  if (!list.isArray()) return ResumeParse::kStale;
  std::set<int32_t> seen;
  // An empty infoList starts out false, so it is stale rather than finished.
  bool finished_only = !list.empty();
  for (const Json::Value& item : list) {
    Segment s;
    // An entry without both offsets is skipped, and it rules out kFinished.
    if (!base::GetInt64(item, "begin", &s.begin) || !base::GetInt64(item, "end", &s.end)) {
      finished_only = false;
      continue;
    }
    // The index is optional and then stays 0, so a second entry without one collides in `seen` and
    // is dropped.
    base::GetInt32(item, "index", &s.index);
    if (s.end < s.begin) continue;  // finished segment
    finished_only = false;
    // A range outside the file would write past its end; an index seen twice would make the
    // registry ambiguous. Both only come from damaged records.
    if (s.begin < 0 || s.end >= size) continue;
    // When an index repeats, the first entry with it wins.
    if (!seen.insert(s.index).second) continue;
    segments->push_back(s);
  }
  if (!segments->empty()) return ResumeParse::kSegments;
  // Two finished entries give kFinished. One finished entry plus one out-of-range entry gives
  // kStale, because the second cleared finished_only.
  return finished_only ? ResumeParse::kFinished : ResumeParse::kStale;
}

std::string ResumeFileText(const std::string& md5, const std::vector<Segment>& segments) {
  Json::Value root(Json::objectValue);
  root["md5"] = md5;
  Json::Value list(Json::arrayValue);
  for (const Segment& s : segments) {
    Json::Value item(Json::objectValue);
    item["index"] = s.index;
    item["begin"] = Json::Int64{s.begin};
    item["end"] = Json::Int64{s.end};
    list.append(item);
  }
  root["infoList"] = list;
  return base::ToStyledJson(root);
}

std::vector<Segment> LoadResumeFile(const std::string& target, const std::string& md5,
                                    int64_t size) {
  std::vector<Segment> segments;
  std::string text;
  const std::string record = ResumeFilePath(target);
  // A missing or unreadable record returns an empty plan and deletes nothing.
  if (!base::ReadWholeFile(record, &text)) return segments;
  switch (ParseResumeFile(text, md5, size, &segments)) {
    case ResumeParse::kStale:
      version::RemoveFileIfPresent(target);
      version::RemoveFileIfPresent(record);
      break;
    case ResumeParse::kFinished:
      // Only the record goes: the caller keeps a target that has its md5 and plans afresh
      // otherwise.
      version::RemoveFileIfPresent(record);
      break;
    // An unusable record leaves both files in place.
    case ResumeParse::kUnusable:
    case ResumeParse::kSegments:
      break;
  }
  return segments;
}

bool SaveResumeFile(const std::string& target, const std::string& md5,
                    const std::vector<Segment>& segments) {
  const std::string record = ResumeFilePath(target);
  // Creating the folders first lets the record be written before the target's folder exists.
  version::CreateParentFolders(record);
  return base::WriteFileAtomically(record, ResumeFileText(md5, segments),
                                   base::Durability::kRenameOnly);
}

bool ResumeFileMatches(const std::string& target, const std::string& md5) {
  Json::Value root;
  std::string recorded;
  // Neither size nor segments are checked. A record that cannot be read, or that has no md5, gives
  // false.
  return base::ReadJsonFile(ResumeFilePath(target), &root) &&
         base::GetString(root, "md5", &recorded) && version::SameMd5(recorded, md5);
}

}  // namespace download
