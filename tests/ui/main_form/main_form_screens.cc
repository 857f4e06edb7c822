// main-form-screens OUT_DIR [LANG...]: renders the main window offscreen in the states a player
// meets (install, check, download with speed and time, pause, resume, pre-download offer, play) to
// OUT_DIR/main_<state>_<lang>.png, driven through the window's own messages and facts, so the
// texts are exactly what the launcher shows. Titles and community links come from the shipped
// channel file of each language; the web engine is off (its area stays empty, as it does until
// the first page has loaded).
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/framework_thread.h"
#include "model/launcher_events.h"
#include "model/launcher_model.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "ui/toolkit/launcher_resources.h"
#include "ui/toolkit/preview_support.h"
#include "ui/toolkit/qt_message_loop.h"
#include "ui/toolkit/resource_source.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/main_form.h"

namespace {

namespace fs = std::filesystem;

// name becomes part of the image file name. drive puts the window into its state and may change
// the flow facts the window reads through its hooks.
struct Screen {
  const char* name;
  std::function<void(ui::MainForm&, frontend::FlowFacts&)> drive;
};

// Local and latest versions are equal, so the button is never offered an update.
// installedGameVersion, the version label's text, is set only for an installed game.
frontend::Facts Facts(int id, bool installed, bool paused = false) {
  frontend::Facts facts;
  facts.serial = 1;
  facts.button.stateId = id;
  facts.button.stateMode = 1;
  facts.button.gameInstalled = installed;
  facts.button.downloadPaused = paused;
  facts.button.localVersion = facts.button.latestVersion = "10077_1_0";
  facts.installedGameVersion = installed ? "10077.1.0" : "";
  return facts;
}

void Send(ui::MainForm& form, const model::LauncherEvent& event) {
  form.OnEvent(event);
}

// The game download at 36 %, with its speed: the start of the download, pause and resume screens.
void ShowDownload(ui::MainForm& form, frontend::FlowFacts& flow) {
  flow.stateId = 5;
  form.ApplyFacts(Facts(5, false));
  // Totals first, then bytes done, as the download page reads them.
  Send(form, model::event::DownloadBytes{3543348019, 1288490188});
  // Seconds remaining first, then bytes per second: 1262 s shows as 00:21:02.
  Send(form, model::event::DownloadSpeed{1262, 18454937});
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 is for bad usage. Render or channel failures give 1 at the end.
  if (argc < 2) {
    std::fprintf(stderr, "usage: main-form-screens OUT_DIR [LANG...]\n");
    return 2;
  }
  // Set before QApplication is built, so it takes effect. A platform already chosen in the
  // environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Registers the UI thread with a Qt-driven loop, so work posted to kUiThread runs on Qt's event
  // loop.
  base::RegisterCurrentThread(base::kUiThread, ui::MakeQtMessageLoop());
  const fs::path out = argv[1];
  fs::create_directories(out);
  std::vector<std::string> langs;
  for (int i = 2; i < argc; ++i) langs.emplace_back(argv[i]);
  if (langs.empty()) langs = {"en", "ja", "de"};

  const fs::path sandbox = fs::temp_directory_path() / "main_form_screens";
  fs::create_directories(sandbox);
  resources::ResourcePackage package;
  package.SetDiskFolder(std::string(LAUNCHER_SOURCE_DIR) + "/assets");
  resources::LanguageTexts texts;
  model::LauncherModel::Services services;
  services.package = &package;
  services.texts = &texts;
  model::LauncherModel model(sandbox.string(), std::move(services));
  // A fixed game path makes the install screens show the same folder on whatever machine renders
  // them.
  model.EditSettings([&](auto& s) { s.gamePath = "/home/player/Games/Saltmarch Game"; });

  const std::vector<Screen> screens = {
      {"install",
       [](ui::MainForm& form, frontend::FlowFacts&) { form.ApplyFacts(Facts(7, false)); }},
      {"check",
       [](ui::MainForm& form, frontend::FlowFacts& flow) {
         flow.stateId = 3;
         form.ApplyFacts(Facts(3, false));
         // Percent, then files done and files in all: the check label reads "(377/812)" over a 46
         // % bar.
         Send(form, model::event::StageProgress{46, 377, 812});
       }},
      {"download", ShowDownload},
      {"pause",
       [](ui::MainForm& form, frontend::FlowFacts& flow) {
         ShowDownload(form, flow);
         Send(form, model::event::DownloadPaused{true});
       }},
      {"resume",
       [](ui::MainForm& form, frontend::FlowFacts& flow) {
         // Paused, refreshed (a box answered), resumed and refreshed again before the next
         // totals: the figures stay.
         ShowDownload(form, flow);
         Send(form, model::event::DownloadPaused{true});
         // A refresh carrying the paused flag, as a message box's answer would bring.
         form.ApplyFacts(Facts(5, false, true));
         Send(form, model::event::DownloadPaused{false});
         form.ApplyFacts(Facts(5, false));
       }},
      {"predownload",
       [](ui::MainForm& form, frontend::FlowFacts&) {
         form.ApplyFacts(Facts(7, true));
         Send(form, model::event::PreDownload{model::PreDownloadNotice::kAvailable});
       }},
      {"predownloading",
       [](ui::MainForm& form, frontend::FlowFacts&) {
         form.ApplyFacts(Facts(7, true));
         Send(form, model::event::PreDownload{model::PreDownloadNotice::kDownloading});
         Send(form, model::event::DownloadBytes{2147483648, 773094113});
         Send(form, model::event::DownloadSpeed{95, 14680064});
       }},
      {"play",
       [](ui::MainForm& form, frontend::FlowFacts&) {
         form.ApplyFacts(Facts(7, true));
         Send(form, model::event::PreDownload{model::PreDownloadNotice::kComplete});
       }},
  };

  int failures = 0;
  for (const std::string& lang : langs) {
    // The toolkit is shut down and started again for each language, so the theme and texts load in
    // that language. Anti-aliasing and the font faces are set before Start.
    ui::Toolkit& toolkit = ui::Toolkit::Get();
    toolkit.Shutdown();
    toolkit.SetTextAntiAlias(true);
    toolkit.SetFontFaces(ui::PreviewRegularFace(), ui::PreviewBoldFace());
    toolkit.Start(ui::MakePackageSource(package), "themes/default", lang,
                  ui::MakeLanguageTexts(texts, package));
    // The language is set first because LoadChannelConfig reads that language's channel file. A
    // missing one is counted as a failure, but the screens are still rendered.
    model.EditSettings([&](auto& s) { s.languageCode = lang; });
    if (!model.LoadChannelConfig()) {
      std::fprintf(stderr, "main-form-screens: no channel file for %s\n", lang.c_str());
      ++failures;
    }
    for (const Screen& screen : screens) {
      frontend::FlowFacts flow;
      // Each screen starts from an idle flow. flow_now captures it by reference, so whatever drive
      // writes into flow is what the window reads next.
      flow.stateId = 7;
      flow.stateMode = 1;
      ui::MainForm::Hooks hooks;
      // The hooks do nothing: facts are never answered and clicks are ignored, so only what drive
      // applies shows.
      hooks.request_facts = [](std::function<void(const frontend::Facts&)>) {};
      hooks.flow_now = [&flow] { return flow; };
      hooks.click = [](frontend::ButtonAction, bool) { return frontend::ClickResult::kIgnored; };
      hooks.toggle_pause = [] {};
      hooks.to_game = [](const platform::Message&) {};
      hooks.show_box = [](model::MessageBoxRequest) {};
      hooks.web_control = [](std::string_view kind) -> std::unique_ptr<ui::Control> {
        // Only the web engine's control is replaced, by the empty CefDummyControl. Any other kind
        // gets nothing.
        if (kind != "CefControl") return nullptr;
        return std::make_unique<ui::Control>("CefDummyControl");
      };
      auto form = std::make_unique<ui::MainForm>(model, std::move(hooks));
      // The unique_ptr owns the form, so Close must not delete it. The form is destroyed at the
      // end of the iteration.
      form->SetDeleteOnClose(false);
      form->Create(nullptr, "Launcher");
      form->ShowWindow(true);
      screen.drive(*form, flow);
      // Laid out after drive, so the image shows positions that fit the new texts.
      form->Layout();
      const fs::path file = out / ("main_" + std::string(screen.name) + "_" + lang + ".png");
      if (!form->SaveImage(file.string())) {
        std::fprintf(stderr, "main-form-screens: cannot write %s\n", file.c_str());
        ++failures;
      }
      form->Close(0);
    }
  }
  // The toolkit is shut down before the sandbox folder is removed and the application ends.
  ui::Toolkit::Get().Shutdown();
  fs::remove_all(sandbox);
  return failures == 0 ? 0 : 1;
}
