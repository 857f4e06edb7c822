// The base URL lists requests and file transfers go to: the gate list (configured or built in),
// the resource list (configured, or what the gate answered) and the active list, a copy of one
// of them. The flow picks the list; the transfer engine and the request client read the active
// one. Worker thread only.
#pragma once

#include <string>
#include <vector>

namespace download {

// base empty: path; base ending in "/": base + path; otherwise base + "/" + path.
std::string JoinUrl(const std::string& base, const std::string& path);

// What the flow chooses of the lists.
class MirrorSelection {
 public:
  virtual ~MirrorSelection() = default;
  // The active list becomes a copy of the gate or resource list (pending and retrying transfers
  // use the new list from their next start on).
  virtual void UseGateUrls() = 0;
  virtual void UseResourceUrls() = 0;
  // The resource URLs become the configured list when it is not empty, else `urls`.
  virtual void SetResourceUrls(const std::vector<std::string>& urls) = 0;
};

class MirrorLists : public MirrorSelection {
 public:
  // Empty entries are dropped; an empty gate list takes the built-in one.
  void Configure(const std::vector<std::string>& gate_urls,
                 const std::vector<std::string>& configured_resource_urls);

  void UseGateUrls() override { active_urls_ = gate_urls_; }
  void UseResourceUrls() override { active_urls_ = resource_urls_; }
  void SetResourceUrls(const std::vector<std::string>& urls) override;

  const std::vector<std::string>& ActiveUrls() const { return active_urls_; }
  const std::vector<std::string>& GateUrls() const { return gate_urls_; }
  const std::vector<std::string>& ResourceUrls() const { return resource_urls_; }

 private:
  std::vector<std::string> configured_resource_urls_;
  std::vector<std::string> gate_urls_;
  std::vector<std::string> resource_urls_;
  std::vector<std::string> active_urls_;
};

}  // namespace download
