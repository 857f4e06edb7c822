// A balloon notice record comes from another process: any bytes must parse or be refused, and a
// parsed notice that fits its fields must survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/compiler.h"
#include "base/text.h"
#include "model/balloon_notice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  const auto notice = model::ParseBalloonNotice(record);
  if (!notice) {
    if (size >= model::kBalloonRecordSize) LAUNCHER_TRAP();
    return 0;
  }
  const auto fits = [](const std::string& text, size_t units) {
    return base::Utf8ToUtf16(text).size() < units;
  };
  if (!fits(notice->title, model::kBalloonTitleUnits + 1) ||
      !fits(notice->text, model::kBalloonTextUnits + 1) ||
      !fits(notice->sound, model::kBalloonSoundUnits + 1))
    LAUNCHER_TRAP();  // a field never reads past its end
  if (fits(notice->title, model::kBalloonTitleUnits) &&
      fits(notice->text, model::kBalloonTextUnits) &&
      fits(notice->sound, model::kBalloonSoundUnits)) {
    const auto again = model::ParseBalloonNotice(model::MakeBalloonRecord(*notice));
    if (!again || !(*again == *notice)) LAUNCHER_TRAP();
  }
  return 0;
}
