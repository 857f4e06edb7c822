// Where the update flow plugs its states into the model: registers the PrepareState and
// pre-download factories (LauncherModel::SetPrepareStateFactory / SetPreDownloadFactory). Called
// on thread 0 before the worker starts. The implementation is chosen by CMake.
#pragma once

namespace model {
class LauncherModel;
}

namespace app {

void RegisterFlowStates(model::LauncherModel& model);

}  // namespace app
