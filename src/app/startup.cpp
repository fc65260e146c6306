#include "app/startup.h"

#include <imgui.h>

#include <thread>

#include "api/token_store.h"
#include "app/style.h"
#include "config/cache.h"
#include "config/config.h"
#include "platform/fonts.h"
#include "tray/start_with_os.h"
#include "worker/scan_job.h"
#include "worker/sync_job.h"

namespace {

// The tray icon comes with its own piece of work; until then the program runs without one, which
// is also how it runs where no tray exists (closing the window then ends the program).
std::unique_ptr<TrayIcon> create_tray(const UiContextPtr&) {
  return nullptr;
}

Texture texture_of(const Image& image, const TextureMaker& make_texture) {
  if (!image.valid()) return Texture{nullptr, 0, 0, image.name};
  return make_texture(premultiplied(image));
}

}  // namespace

void start_background_jobs(const SharedStatePtr& state, JobQueues queues, const UiContextPtr& ui) {
  start_sync_job(SyncJob{state, std::move(queues.jobs_in), ui}).detach();
  start_scan_job(ScanJob{state, std::move(queues.jobs_out), std::move(queues.wake_in), ui})
      .detach();
  // The update check starts here once it exists.
}

void prepare_fonts(UiFonts& fonts, ImFontAtlas& atlas) {
  fonts.load_files(platform::find_font_files(kProgramSymbols));
  fonts.build(atlas);
}

App start_app(UiSession& session, UiContextPtr ui, const TextureMaker& make_texture) {
  session.ui = ui.get();
  apply_style(ImGui::GetStyle());

  Config config = Config::load();
  // While the setting is on, every start points the entry at wherever the program now lives.
  if (config.start_with_windows) set_start_with_windows(true);
  std::optional<std::string> token = load_token();
  if (token && token->empty()) token.reset();

  AppState initial;
  initial.config = std::move(config);
  initial.token = token;
  initial.cache = Cache::load();
  auto state = std::make_shared<SharedState>(std::move(initial));

  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake_scan, wake_in] = make_queue<WakeUp>();
  start_background_jobs(state, JobQueues{std::move(jobs_in), jobs, std::move(wake_in)}, ui);
  {
    // Configure first, so that the sync job knows the service before it fetches the account.
    auto locked = state->lock();
    jobs.send(job::Configure{locked->config.base_url, token});
    if (token) jobs.send(job::RefreshAccount{});
  }

  App app;
  app.jobs = std::move(jobs);
  app.wake_scan = std::move(wake_scan);
  app.state = std::move(state);
  app.ui = ui;
  app.tray = create_tray(ui);
  app.logo = texture_of(logo_image(), make_texture);
  app.wordmark = texture_of(wordmark_image(), make_texture);
  return app;
}
