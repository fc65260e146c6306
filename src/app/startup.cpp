#include "app/startup.h"

#include <imgui.h>

#include "api/token_store.h"
#include "app/style.h"
#include "config/cache.h"
#include "config/config.h"
#include "config/service_sign_out.h"
#include "platform/fonts.h"
#include "state/job_requests.h"
#include "tray/start_with_os.h"
#include "update/update_check.h"
#include "worker/sync_job.h"

namespace {

// The tray icon with the logo; its handlers hold the window slot and the toolkit context.
std::unique_ptr<TrayIcon> make_tray_icon(const HostServices& services,
                                         std::shared_ptr<WindowSlot> window, UiContextPtr ui) {
  if (!services.make_tray) return nullptr;
  Image logo = logo_image();
  TrayHost host;
  host.window = std::move(window);
  host.ui = std::move(ui);
  host.quit = services.quit;
  host.icon_width = logo.width;
  host.icon_height = logo.height;
  host.attention_rgba = with_attention_dot(logo).rgba;
  host.icon_rgba = std::move(logo.rgba);
  return services.make_tray(std::move(host));
}

Texture texture_of(const Image& image, const TextureMaker& make_texture) {
  if (!image.valid()) return Texture{nullptr, 0, 0, image.name};
  return make_texture(premultiplied(image));
}

}  // namespace

void start_background_jobs(App& app, JobQueues queues) {
  start_background_jobs_drawing(app, std::move(queues), system_time_source().draw);
}

void start_background_jobs_drawing(App& app, JobQueues queues,
                                   std::function<double(double, double)> draw) {
  app.background.start_long_lived(app.state, std::move(queues), app.jobs, app.wake_scan, app.ui);
  UpdateCheckJob update_check;
  update_check.base_url = app.state->lock()->config.base_url;
  update_check.state = app.state;
  update_check.ui = app.ui;
  update_check.time.draw = std::move(draw);
  // Its first check comes within a minute, at a moment drawn at random.
  app.background.start_update_check(std::move(update_check));
}

void prepare_fonts(UiFonts& fonts, ImFontAtlas& atlas, const std::function<float()>& scale) {
  fonts.load_files(platform::find_font_files(kProgramSymbols));
  fonts.build(atlas, scale());
}

App start_app(UiSession& session, UiContextPtr ui, const TextureMaker& make_texture,
              const HostServices& host, const JobStarter& start_jobs) {
  session.ui = ui.get();
  apply_style(ImGui::GetStyle(), session.scale);

  Config config = Config::load();
  const bool refresh_start_entry = config.start_with_windows;
  bool unusable_token = false;
  std::optional<std::string> token = load_token(&unusable_token);
  if (token && token->empty()) token.reset();

  AppState initial;
  if (unusable_token) initial.error = kUnusableStoredToken;
  initial.config = std::move(config);
  initial.token = token;
  // A sign-out by the service outlives a restart, until the player signs in again.
  if (!token && load_service_sign_out()) {
    initial.signed_out_by_service = true;
    initial.error = kSignedOutMessage;
  }
  initial.cache = Cache::load();
  auto state = std::make_shared<SharedState>(std::move(initial));

  auto [jobs, jobs_in] = make_queue<Job>();
  auto [wake_scan, wake_in] = make_queue<WakeUp>();

  // Whoever changes the state says so, and with that the window repaints and the tray reads it.
  auto [look_again, tray_requests] = make_queue<LookAgain>();

  App app;
  app.jobs = std::move(jobs);
  app.wake_scan = std::move(wake_scan);
  app.state = std::move(state);
  app.ui = with_tray_requests(ui, look_again);
  // While the setting is on, every start points the entry at wherever the program now lives; the
  // registry (or the disk) is written on the errands' thread, not before the first frame.
  if (refresh_start_entry) app.errands.run([] { refresh_start_with_system(); });
  start_jobs(app, JobQueues{std::move(jobs_in), app.jobs, std::move(wake_in)});
  {
    // Configure first, so that the sync job knows the service before it fetches the account.
    auto locked = app.state->lock();
    app.jobs.send(job::Configure{locked->config.base_url, token});
    if (token) enqueue_account_lookup(*locked, app.jobs);
  }

  // The window exists by now, so the slot is filled at once.
  app.window->find_main_window = host.find_main_window;
  fill_window_slot(*app.window);
  app.tray = make_tray_icon(host, app.window, ui);
  if (app.tray) {
    app.tray_watch = TrayWatch(
        TrayWatchParts{app.state, app.tray.get(), system_time_source(), host.window_in_front, {}},
        look_again, std::move(tray_requests));
  }
  app.logo = texture_of(logo_image(), make_texture);
  app.wordmark = texture_of(wordmark_image(), make_texture);
  return app;
}
