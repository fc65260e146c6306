#include "tray/tray_watch.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "state/pause.h"
#include "tray/tray_menu.h"
#include "tray/tray_status.h"

namespace {

// With nothing due, the watch still wakes now and then; nothing depends on it.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);

ReceiveStatus real_wait(Receiver<LookAgain>& requests, std::chrono::milliseconds timeout) {
  return requests.receive_for(timeout);
}

class RequestingUi : public UiContext {
 public:
  RequestingUi(UiContextPtr ui, Sender<LookAgain> requests)
      : ui_(std::move(ui)), requests_(std::move(requests)) {}
  void state_changed() override {
    requests_.send(LookAgain{});
    if (ui_) ui_->state_changed();
  }
  void request_repaint() override {
    if (ui_) ui_->request_repaint();
  }
  void open_url(const std::string& url) override {
    if (ui_) ui_->open_url(url);
  }
  void request_quit() override {
    if (ui_) ui_->request_quit();
  }

 private:
  UiContextPtr ui_;
  Sender<LookAgain> requests_;
};

}  // namespace

struct TrayWatch::Worker {
  TrayWatchParts parts;
  Receiver<LookAgain> requests;
  Sender<LookAgain> stop;  // shut by the owner: the thread then finds the queue closed
  std::thread thread;

  void run() {
    TrayMemory memory;
    std::optional<TrayLook> shown;
    std::optional<TrayMenuState> menu_shown;
    for (;;) {
      TrayReading reading;
      bool notify = false;
      TrayMenuState menu;
      std::optional<std::filesystem::path> chosen_folder;
      std::vector<std::filesystem::path> found_folders;
      {
        auto state = parts.state->lock();
        const std::uint64_t wall_now = parts.time.wall_seconds();
        reading = read_tray(*state, memory, parts.time.monotonic(), wall_now);
        const Config& config = state->config;
        menu.signed_in = state->account.has_value();
        menu.to_sync = reading.to_sync && (config.sync_personal || config.contribute_anonymous);
        menu.paused = is_paused(config, wall_now);
        chosen_folder = config.games_dir;
        found_folders = state->folders;
        // A cause that arises while the player looks at the window counts as told: the window
        // says the same. Asked in the same moment as the state is read, so that the window the
        // reading is about is the window that decides.
        notify =
            state->config.notify_problems && !(parts.window_in_front && parts.window_in_front());
      }
      if (reading.look != shown) {
        parts.icon->show(reading.look);
        shown = reading.look;
      }
      // Whether a folder is there to open is a question for the disk, asked without the lock.
      menu.saves_folder = saves_folder_to_open(chosen_folder, found_folders).has_value();
      if (menu != menu_shown) {
        parts.icon->show_menu(tray_menu(menu));
        menu_shown = menu;
      }
      if (notify && !reading.notices.empty()) {
        for (const TrayNotice& notice : reading.notices)
          parts.icon->notify(notice.text);
      }

      auto timeout = kLongestWait;
      if (reading.read_again_at) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*reading.read_again_at -
                                                                       parts.time.monotonic());
        timeout = std::clamp(left, std::chrono::milliseconds(0), kLongestWait);
      }
      if (parts.wait(requests, timeout) == ReceiveStatus::Closed) return;
      // A burst of changes is read once.
      while (requests.try_receive()) {
      }
    }
  }
};

TrayWatch::TrayWatch(TrayWatchParts parts, Sender<LookAgain> stop, Receiver<LookAgain> requests)
    : worker_(std::make_unique<Worker>()) {
  if (!parts.wait) parts.wait = real_wait;
  worker_->parts = std::move(parts);
  worker_->requests = std::move(requests);
  worker_->stop = std::move(stop);
  worker_->thread = std::thread([worker = worker_.get()] { worker->run(); });
}

TrayWatch::~TrayWatch() {
  if (!worker_) return;
  worker_->stop.shut();
  worker_->thread.join();
}

TrayWatch::TrayWatch() = default;
TrayWatch::TrayWatch(TrayWatch&&) noexcept = default;

TrayWatch& TrayWatch::operator=(TrayWatch&& other) noexcept {
  if (this != &other) {
    TrayWatch gone(std::move(*this));
    worker_ = std::move(other.worker_);
  }
  return *this;
}

UiContextPtr with_tray_requests(UiContextPtr ui, Sender<LookAgain> requests) {
  return std::make_shared<RequestingUi>(std::move(ui), std::move(requests));
}
