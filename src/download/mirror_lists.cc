/*
 * Keeps the gate and resource URL lists with empty entries dropped. Configure should run before
 * SetResourceUrls, because the configured resource list it stores replaces whatever the gate
 * answered.
 */
#include "download/mirror_lists.h"

#include "base/text.h"
#include "build_config.h"

namespace download {

namespace {

std::vector<std::string> NonEmpty(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) {
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

}  // namespace

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

void MirrorLists::Configure(const std::vector<std::string>& gate_urls,
                            const std::vector<std::string>& configured_resource_urls) {
  configured_resource_urls_ = NonEmpty(configured_resource_urls);
  gate_urls_ = NonEmpty(gate_urls);
  // The built-in list is split on ';', so "a;;b" gives two gate URLs.
  if (gate_urls_.empty()) gate_urls_ = NonEmpty(base::Split(build_config::kGateUrls, ';'));
}

void MirrorLists::SetResourceUrls(const std::vector<std::string>& urls) {
  resource_urls_ = configured_resource_urls_.empty() ? NonEmpty(urls) : configured_resource_urls_;
}

}  // namespace download
