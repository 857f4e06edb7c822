// The settings window's actions as every front end carries them out: the repair, the update of
// the launcher and of the game, each with its reports, and the hand-over to a game that already
// runs. Thread 0.
#pragma once

namespace model {
class LauncherModel;
}

namespace frontend {

// The game runs and its window came to the front: the launcher's window hides and the action
// asked for is not taken (false when no game window could be brought up).
bool HandOverToRunningGame(model::LauncherModel& model);
// The game's files checked anew: what a fresh check must rebuild goes and the game flow restarts
// without entering the game. Reported as the settings window's repair button.
void RepairGame(model::LauncherModel& model);
// The launcher flow restarts to look for a new launcher.
void UpdateLauncherNow(model::LauncherModel& model);
// The game flow restarts to update the game and enter it (the server's veto honoured), reported
// as the game button's update.
void UpdateGameNow(model::LauncherModel& model);

}  // namespace frontend
