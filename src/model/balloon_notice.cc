/*
 * Converts between a BalloonNotice and a fixed-size byte record. Title, text and sound are
 * zero-terminated little-endian UTF-16 fields placed one after another from offset 0, and the
 * window is 8 little-endian bytes at kBalloonWindowOffset. Parsing and making use the same
 * offsets, so a made record reads back the same, except for text cut to fit its field.
 */
#include "model/balloon_notice.h"

#include "base/text.h"

namespace model {
namespace {

// Reads at most `units` code units and stops at the first zero, so a field filled to its end is
// read whole; the caller must keep offset + 2 * units inside the record.
std::string ReadField(std::string_view record, size_t offset, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const auto low = static_cast<unsigned char>(record[offset + 2 * i]);
    const auto high = static_cast<unsigned char>(record[offset + 2 * i + 1]);
    // Low byte first: the bytes 0x41 0x00 give the unit 0x0041.
    const auto unit = static_cast<char16_t>(low | (high << 8));
    if (unit == 0) break;
    text += unit;
  }
  return base::Utf16ToUtf8(text);
}

void WriteField(std::string& record, size_t offset, size_t units, const std::string& utf8) {
  std::u16string text = base::Utf8ToUtf16(utf8);
  // The last unit stays zero; a pair is never split.
  if (text.size() > units - 1) {
    text.resize(units - 1);
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  // Only the text's units are written; the bytes after them stay as the zeroed record left them,
  // which gives the terminator.
  for (size_t i = 0; i < text.size(); ++i) {
    record[offset + 2 * i] = static_cast<char>(text[i] & 0xFF);
    record[offset + 2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
}

constexpr size_t kTextOffset = 2 * kBalloonTitleUnits;
constexpr size_t kSoundOffset = kTextOffset + 2 * kBalloonTextUnits;

}  // namespace

std::optional<BalloonNotice> ParseBalloonNotice(std::string_view record) {
  // Shorter records are refused; bytes beyond kBalloonRecordSize are ignored.
  if (record.size() < kBalloonRecordSize) return std::nullopt;
  BalloonNotice notice;
  notice.title = ReadField(record, 0, kBalloonTitleUnits);
  notice.text = ReadField(record, kTextOffset, kBalloonTextUnits);
  notice.sound = ReadField(record, kSoundOffset, kBalloonSoundUnits);
  // Byte i fills bits 8i to 8i+7, so the first byte is the lowest.
  for (size_t i = 0; i < 8; ++i) {
    notice.window |=
        static_cast<uint64_t>(static_cast<unsigned char>(record[kBalloonWindowOffset + i]))
        << (8 * i);
  }
  return notice;
}

std::string MakeBalloonRecord(const BalloonNotice& notice) {
  // Starts all zero, so unused units and the terminators read as zero.
  std::string record(kBalloonRecordSize, '\0');
  WriteField(record, 0, kBalloonTitleUnits, notice.title);
  WriteField(record, kTextOffset, kBalloonTextUnits, notice.text);
  WriteField(record, kSoundOffset, kBalloonSoundUnits, notice.sound);
  for (size_t i = 0; i < 8; ++i)
    record[kBalloonWindowOffset + i] = static_cast<char>((notice.window >> (8 * i)) & 0xFF);
  return record;
}

}  // namespace model
