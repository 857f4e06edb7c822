#include "block_diff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "patch_diff.h"
#include "platform/file.h"
#include "version/patch_container.h"

namespace publish {
namespace {

constexpr int64_t kBlock = 4096;
// Bytes looked at past a mismatch when deciding whether a match goes on across it.
constexpr int64_t kLookahead = 64;
constexpr uint64_t kHashBase = 1099511628211ull;  // odd: every power is odd, nothing cancels
constexpr uint32_t kNoBlock = 0xffffffffu;
constexpr size_t kChunk = 1 << 20;
constexpr size_t kSlots = 64;
constexpr size_t kPiece = 1 << 20;

// Reads of a large file at any offset through a few cached 1 MiB chunks (direct-mapped), so that
// the sequential runs of both scans and the verifications around them cost one read per chunk.
class FileReader {
 public:
  bool Open(const std::string& path, std::string* error) {
    int system_error = 0;
    std::error_code ec;
    size_ = static_cast<int64_t>(std::filesystem::file_size(path, ec));
    if (ec || !file_.OpenRead(path, &system_error)) {
      *error = "cannot read " + path;
      return false;
    }
    path_ = path;
    return true;
  }
  int64_t size() const { return size_; }
  bool failed() const { return failed_; }
  const std::string& path() const { return path_; }
  // Counts chunk loads: a pointer taken from Chunk stays valid while it is unchanged.
  uint64_t generation() const { return generation_; }

  // The byte at `offset` and how many follow it in memory (at least one); null past the end or
  // when the file cannot be read.
  const uint8_t* Chunk(int64_t offset, size_t* available) {
    if (offset < 0 || offset >= size_) return nullptr;
    const int64_t index = offset / static_cast<int64_t>(kChunk);
    Slot& slot = slots_[static_cast<size_t>(index) % kSlots];
    if (slot.index != index) {
      const int64_t start = index * static_cast<int64_t>(kChunk);
      const size_t length = static_cast<size_t>(std::min<int64_t>(kChunk, size_ - start));
      slot.bytes.resize(kChunk);
      if (file_.ReadAt(start, reinterpret_cast<char*>(slot.bytes.data()), length) !=
          static_cast<int64_t>(length)) {
        failed_ = true;
        slot.index = -1;
        return nullptr;
      }
      slot.index = index;
      slot.length = length;
      ++generation_;
    }
    const size_t at = static_cast<size_t>(offset - index * static_cast<int64_t>(kChunk));
    *available = slot.length - at;
    return slot.bytes.data() + at;
  }
  // Copies `count` bytes from `offset` (all inside the file).
  bool Copy(int64_t offset, uint8_t* out, size_t count) {
    while (count > 0) {
      size_t available = 0;
      const uint8_t* data = Chunk(offset, &available);
      if (!data) return false;
      const size_t n = std::min(available, count);
      std::memcpy(out, data, n);
      out += n;
      offset += static_cast<int64_t>(n);
      count -= n;
    }
    return true;
  }

 private:
  struct Slot {
    int64_t index = -1;
    size_t length = 0;
    std::vector<uint8_t> bytes;
  };
  platform::File file_;
  std::string path_;
  int64_t size_ = 0;
  bool failed_ = false;
  uint64_t generation_ = 0;
  std::array<Slot, kSlots> slots_;
};

// Bytes of `a` at `a_offset` and `b` at `b_offset` that agree, up to `limit`.
int64_t CommonLength(FileReader& a, int64_t a_offset, FileReader& b, int64_t b_offset,
                     int64_t limit) {
  int64_t same = 0;
  while (same < limit) {
    size_t a_left = 0, b_left = 0;
    const uint8_t* x = a.Chunk(a_offset + same, &a_left);
    if (!x) break;
    const uint8_t* y = b.Chunk(b_offset + same, &b_left);
    if (!y) break;
    const size_t n = static_cast<size_t>(std::min<int64_t>(
        {static_cast<int64_t>(a_left), static_cast<int64_t>(b_left), limit - same}));
    size_t i = 0;
    while (i + 8 <= n) {
      uint64_t u, v;
      std::memcpy(&u, x + i, 8);
      std::memcpy(&v, y + i, 8);
      if (u != v) break;
      i += 8;
    }
    while (i < n && x[i] == y[i]) ++i;
    same += static_cast<int64_t>(i);
    if (i < n) break;
  }
  return same;
}

uint64_t PowerOfBase(int64_t exponent) {
  uint64_t power = 1;
  for (int64_t i = 0; i < exponent; ++i) power *= kHashBase;
  return power;
}

// The hash of one block: sum of byte * base^(distance from the block's end), modulo 2^64, the
// value the rolling hash reaches for the same bytes.
uint64_t BlockHash(const uint8_t* bytes) {
  uint64_t hash = 0;
  for (int64_t i = 0; i < kBlock; ++i) hash = hash * kHashBase + bytes[i];
  return hash;
}

// Aligned old blocks by hash (the first block of each hash), open addressing.
class BlockIndex {
 public:
  explicit BlockIndex(int64_t blocks) {
    size_t slots = 16;
    while (slots < static_cast<size_t>(blocks) * 2) slots <<= 1;
    keys_.assign(slots, 0);
    blocks_.assign(slots, kNoBlock);
    mask_ = slots - 1;
  }
  void Insert(uint64_t hash, uint32_t block) {
    for (size_t i = Home(hash);; i = (i + 1) & mask_) {
      if (blocks_[i] == kNoBlock) {
        keys_[i] = hash;
        blocks_[i] = block;
        return;
      }
      if (keys_[i] == hash) return;
    }
  }
  uint32_t Find(uint64_t hash) const {
    for (size_t i = Home(hash);; i = (i + 1) & mask_) {
      if (blocks_[i] == kNoBlock || keys_[i] == hash) return blocks_[i];
    }
  }

 private:
  // The polynomial hash's low bits depend on few input bits: mix before taking a slot.
  size_t Home(uint64_t hash) const {
    return static_cast<size_t>((hash * 0x9e3779b97f4a7c15ull) >> 20) & mask_;
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> blocks_;
  size_t mask_ = 0;
};

// One byte after another of a reader, through the chunk pointer while it stays valid.
class Cursor {
 public:
  explicit Cursor(FileReader& reader) : reader_(reader) {}
  void Seek(int64_t offset) {
    offset_ = offset;
    left_ = 0;
  }
  // The byte at the cursor (inside the file).
  uint8_t Byte() {
    if (left_ == 0 || generation_ != reader_.generation()) {
      data_ = reader_.Chunk(offset_, &left_);
      generation_ = reader_.generation();
      if (!data_) {
        left_ = 0;
        return 0;  // the reader's failed() reports it
      }
    }
    return *data_;
  }
  void Advance() {
    ++offset_;
    if (left_ > 0) {
      ++data_;
      --left_;
    }
  }

 private:
  FileReader& reader_;
  int64_t offset_ = 0;
  const uint8_t* data_ = nullptr;
  size_t left_ = 0;
  uint64_t generation_ = 0;
};

bool IndexOldFile(FileReader& old_file, BlockIndex* index, std::string* error) {
  std::vector<uint8_t> piece(kPiece);
  const int64_t blocks = old_file.size() / kBlock;
  for (int64_t block = 0; block < blocks;) {
    const int64_t count = std::min<int64_t>(blocks - block, kPiece / kBlock);
    if (!old_file.Copy(block * kBlock, piece.data(), static_cast<size_t>(count * kBlock))) {
      *error = "cannot read " + old_file.path();
      return false;
    }
    for (int64_t i = 0; i < count; ++i)
      index->Insert(BlockHash(piece.data() + i * kBlock), static_cast<uint32_t>(block + i));
    block += count;
  }
  return true;
}

// Bytes before `a_end` in `a` and before `b_end` in `b` that agree, up to `limit`.
int64_t CommonLengthBefore(FileReader& a, int64_t a_end, FileReader& b, int64_t b_end,
                           int64_t limit) {
  uint8_t x[kBlock], y[kBlock];
  int64_t same = 0;
  while (same < limit) {
    const int64_t n = std::min<int64_t>(kBlock, limit - same);
    if (!a.Copy(a_end - same - n, x, static_cast<size_t>(n)) ||
        !b.Copy(b_end - same - n, y, static_cast<size_t>(n))) {
      break;
    }
    for (int64_t i = n - 1; i >= 0; --i) {
      if (x[i] != y[i]) return same + (n - 1 - i);
    }
    same += n;
  }
  return same;
}

// How far a match goes on past a mismatch at its end (`forward`: the bytes from old `o` and new
// `n` on; otherwise the bytes before them): the length of the stretch next to it, at most
// `limit`, that agrees in more than half its bytes (the best by bsdiff's score), 0 when none
// does. The difference block carries the bytes that differ.
int64_t StretchAcrossMismatch(FileReader& old_file, int64_t o, FileReader& new_file, int64_t n,
                              bool forward, int64_t limit) {
  const int64_t look = std::min(kLookahead, limit);
  if (look <= 0) return 0;
  uint8_t a[kLookahead], b[kLookahead];
  const int64_t from_old = forward ? o : o - look, from_new = forward ? n : n - look;
  if (!old_file.Copy(from_old, a, static_cast<size_t>(look)) ||
      !new_file.Copy(from_new, b, static_cast<size_t>(look))) {
    return 0;
  }
  int64_t same = 0, best = 0, best_score = 0;
  for (int64_t i = 0; i < look; ++i) {
    const size_t at = static_cast<size_t>(forward ? i : look - 1 - i);
    same += a[at] == b[at];
    const int64_t score = same * 2 - (i + 1);
    if (score > best_score) {
      best_score = score;
      best = i + 1;
    }
  }
  return best;
}

}  // namespace

bool MatchByBlocks(const std::string& old_path, const std::string& new_path,
                   std::vector<ControlTriple>* triples, std::string* error) {
  FileReader old_file, new_file;
  if (!old_file.Open(old_path, error) || !new_file.Open(new_path, error)) return false;
  const int64_t old_size = old_file.size(), new_size = new_file.size();
  if (old_size / kBlock >= kNoBlock) {
    *error = old_path + " has more 4 KiB blocks than the index numbers";
    return false;
  }
  BlockIndex index(old_size / kBlock);
  if (!IndexOldFile(old_file, &index, error)) return false;
  const uint64_t leaving_factor = PowerOfBase(kBlock - 1);

  triples->clear();
  // The match whose triple is not written yet (x and its old start), where the bytes no match
  // covers began, and the old-minus-new offset of the last match (edits in place keep it).
  int64_t open_x = 0, open_old = 0, literal_start = 0, offset = 0;
  int64_t p = 0;
  bool rolling = false;
  uint64_t hash = 0;
  Cursor leaving(new_file), entering(new_file), old_cursor(old_file);
  std::vector<uint8_t> block(kBlock);
  while (p + kBlock <= new_size) {
    if (!rolling) {
      if (!new_file.Copy(p, block.data(), kBlock)) break;
      hash = BlockHash(block.data());
      leaving.Seek(p);
      entering.Seek(p + kBlock);
      rolling = true;
    }
    // First the place the last match's offset gives (a byte compared before the block), then
    // the index.
    int64_t found = -1;
    const int64_t same_offset = p + offset;
    if (same_offset >= 0 && same_offset + kBlock <= old_size) {
      old_cursor.Seek(same_offset);
      if (old_cursor.Byte() == leaving.Byte() &&
          CommonLength(old_file, same_offset, new_file, p, kBlock) == kBlock)
        found = same_offset;
    }
    if (found < 0) {
      const uint32_t candidate = index.Find(hash);
      if (candidate != kNoBlock &&
          CommonLength(old_file, candidate * kBlock, new_file, p, kBlock) == kBlock)
        found = candidate * kBlock;
    }
    if (found < 0) {
      if (p + kBlock >= new_size) break;
      const uint8_t out = leaving.Byte(), in = entering.Byte();
      hash = (hash - out * leaving_factor) * kHashBase + in;
      leaving.Advance();
      entering.Advance();
      ++p;
      continue;
    }
    // Grow the match backwards into the bytes no match took, then forwards, across single
    // changed bytes too: a block is found only where a whole one is unchanged, and releases
    // change archives in small places as well.
    int64_t start = p, old_start = found;
    while (true) {
      const int64_t room = std::min(start - literal_start, old_start);
      const int64_t same = CommonLengthBefore(old_file, old_start, new_file, start, room);
      start -= same;
      old_start -= same;
      const int64_t across = StretchAcrossMismatch(old_file, old_start, new_file, start,
                                                   /*forward=*/false, room - same);
      if (across == 0) break;
      start -= across;
      old_start -= across;
    }
    int64_t length = p + kBlock - start;
    while (true) {
      const int64_t room = std::min(old_size - old_start, new_size - start) - length;
      const int64_t same =
          CommonLength(old_file, old_start + length, new_file, start + length, room);
      length += same;
      const int64_t across = StretchAcrossMismatch(old_file, old_start + length, new_file,
                                                   start + length, /*forward=*/true, room - same);
      if (across == 0) break;
      length += across;
    }
    triples->push_back({open_x, start - literal_start, old_start - (open_old + open_x)});
    open_x = length;
    open_old = old_start;
    literal_start = start + length;
    offset = old_start - start;
    p = literal_start;
    rolling = false;
  }
  triples->push_back({open_x, new_size - literal_start, 0});
  if (old_file.failed() || new_file.failed()) {
    *error = "cannot read " + (old_file.failed() ? old_path : new_path);
    return false;
  }
  return true;
}

bool DiffFilesByBlocks(const std::string& old_path, const std::string& new_path,
                       const std::string& patch_path, int level, std::string* error,
                       bool* too_large) {
  std::vector<ControlTriple> triples;
  if (!MatchByBlocks(old_path, new_path, &triples, error)) return false;
  FileReader old_file, new_file;
  if (!old_file.Open(old_path, error) || !new_file.Open(new_path, error)) return false;

  std::vector<uint8_t> control;
  control.reserve(triples.size() * 24);
  int64_t difference_length = 0;
  for (const ControlTriple& t : triples) {
    AppendNumber(&control, t.x);
    AppendNumber(&control, t.y);
    AppendNumber(&control, t.z);
    difference_length += t.x;
  }
  const std::vector<uint8_t> header =
      PatchHeaderBytes(static_cast<int64_t>(control.size()), difference_length, new_file.size());
  const uint64_t body_size =
      header.size() + control.size() + static_cast<uint64_t>(new_file.size());
  if (body_size > version::kPatchMaxBodyLength) {
    if (too_large) *too_large = true;
    *error = "the patch body would exceed 4 GiB (" + std::to_string(body_size) + " bytes)";
    return false;
  }
  return WritePatchBody(
      body_size,
      [&](const BodySink& emit) {
        if (!emit(header.data(), header.size()) || !emit(control.data(), control.size()))
          return false;
        std::vector<uint8_t> fresh(kPiece), old_bytes(kPiece);
        // The difference block: new minus old over every x (old bytes outside the old file
        // count as zero, as the appliers read them).
        int64_t new_position = 0, old_position = 0;
        for (const ControlTriple& t : triples) {
          for (int64_t done = 0; done < t.x;) {
            const int64_t n = std::min<int64_t>(t.x - done, kPiece);
            if (!new_file.Copy(new_position + done, fresh.data(), static_cast<size_t>(n))) {
              *error = "cannot read " + new_path;
              return false;
            }
            const int64_t from = old_position + done;
            const int64_t first = std::clamp<int64_t>(-from, 0, n);
            const int64_t last = std::clamp<int64_t>(old_file.size() - from, 0, n);
            std::fill(old_bytes.begin(), old_bytes.begin() + n, 0);
            if (last > first && !old_file.Copy(from + first, old_bytes.data() + first,
                                               static_cast<size_t>(last - first))) {
              *error = "cannot read " + old_path;
              return false;
            }
            for (int64_t i = 0; i < n; ++i)
              fresh[static_cast<size_t>(i)] = static_cast<uint8_t>(
                  fresh[static_cast<size_t>(i)] - old_bytes[static_cast<size_t>(i)]);
            if (!emit(fresh.data(), static_cast<size_t>(n))) return false;
            done += n;
          }
          new_position += t.x + t.y;
          old_position += t.x + t.z;
        }
        // The extra block: the new bytes of every y, as they are.
        new_position = 0;
        for (const ControlTriple& t : triples) {
          new_position += t.x;
          for (int64_t done = 0; done < t.y;) {
            const int64_t n = std::min<int64_t>(t.y - done, kPiece);
            if (!new_file.Copy(new_position + done, fresh.data(), static_cast<size_t>(n))) {
              *error = "cannot read " + new_path;
              return false;
            }
            if (!emit(fresh.data(), static_cast<size_t>(n))) return false;
            done += n;
          }
          new_position += t.y;
        }
        return true;
      },
      patch_path, level, error);
}

}  // namespace publish
