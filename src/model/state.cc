#include "model/state.h"

#include "model/launcher_model.h"

namespace model {

State::State(int32_t mode_value) : mode(mode_value) {
  LauncherModel::Instance().errorShown = false;
}

State::~State() = default;

int State::Id() const {
  return 0;
}

void State::OnFileDone(int, const std::string&, const std::string&) {}
void State::OnRequestDone(int, const std::string&, const char*, size_t, const std::string&) {}
void State::OnProbeDone(int, const std::string&, bool, const std::string&) {}
void State::OnSpeedSample(double) {}

}  // namespace model
