// kestrow-demo: Kestrow against the local stand-in service, on sample saves in a temporary home.
//
//   kestrow-demo --headless [--out DIR] [--size-mb S] [--limit SECONDS]
//   kestrow-demo [--size-mb S]
//
// Headless (on a display nobody looks at, such as Xvfb): consent is given in config.json
// beforehand, the sign-in is clicked and approved on the service's page, every career is synced,
// and screenshots of the sign-in screen and of the synced careers go to DIR. Exits 0 only when
// every career shows "✔ Synced". Without --headless the window is the user's: the sign-in is
// approved in the browser or on the service's page, and the demo runs until the user quits.
// The headless run reports the careers, their status, per save what was sent for it and the time
// until all were synced; on a desktop what was sent per save is told when the program ends.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/save_format.h"
#include "platform/filesystem.h"
#include "support/child_process.h"
#include "support/devserver_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "window/snapshots.h"
#include "window/x_input.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using window_test::Item;
using window_test::Snapshots;
using Clock = std::chrono::steady_clock;

const char* const kStatuses[] = {"\u2714 Synced", "\u25CF Changed", "\u25CB Not synced", "Syncing"};

struct Options {
  bool headless = false;
  fs::path out = "demo-out";
  std::uint64_t size_mb = 40;
  std::chrono::seconds limit = 300s;  // a safety net for the whole headless run
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--out" && has_value) {
      options.out = argv[++i];
    } else if (a == "--size-mb" && has_value) {
      options.size_mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--limit" && has_value) {
      options.limit = std::chrono::seconds(std::strtoll(argv[++i], nullptr, 10));
    } else {
      return std::nullopt;
    }
  }
  if (options.size_mb == 0) return std::nullopt;
  return options;
}

// The temporary home the program runs in: its data folder, Documents with the game's saves, and
// a runtime folder of its own (so a Kestrow the user runs keeps its single-instance lock).
struct DemoHome {
  TempDir root;
  fs::path home() const { return root / "home"; }
  fs::path config_home() const { return home() / ".config"; }
  fs::path games() const {
    return home() / "Documents" / "Sports Interactive" / "Football Manager 26" / "games";
  }
  fs::path runtime() const { return root / "run"; }
  fs::path service_data() const { return root / "service"; }
};

// Three careers of realistic size: Career1 with two older copies, the others alone. Written an
// hour ago, so that none still looks as if the game were writing it.
bool make_saves(const DemoHome& home, std::uint64_t size_mb) {
  devserver::SampleOptions sample;
  sample.folder = home.games();
  sample.careers = 3;
  sample.copies = 2;
  sample.size_mb = size_mb;
  sample.now = now_seconds() - 3600;
  if (devserver::make_sample_saves(sample).size() != 9) return false;
  for (const char* extra : {"Career2 backup 1.fm", "Career2 backup 2.fm", "Career3 backup 1.fm",
                            "Career3 backup 2.fm"}) {
    fs::remove(home.games() / extra);
  }
  return true;
}

std::vector<fs::path> saves_of(const DemoHome& home) {
  std::vector<fs::path> saves;
  for (const auto& entry : fs::directory_iterator(home.games()))
    saves.push_back(entry.path());
  std::sort(saves.begin(), saves.end());
  return saves;
}

std::optional<json> service_state(int port) {
  httplib::Client client("127.0.0.1", port);
  const auto reply = client.Get("/_control/state");
  if (!reply || reply->status != 200) return std::nullopt;
  json state = json::parse(reply->body, nullptr, false);
  if (state.is_discarded()) return std::nullopt;
  return state;
}

// The user code of a device sign-in that waits for its answer, if any.
std::optional<std::string> pending_code(const json& state) {
  for (const json& device : state.value("devices", json::array())) {
    if (!device.value("allowed", false) && !device.value("denied", false)) {
      return device.value("user_code", std::string());
    }
  }
  return std::nullopt;
}

// Each career's status as its row shows it: the status drawn on the same line as its name.
std::map<std::string, std::string> row_statuses(const std::vector<Item>& items,
                                                const std::set<std::string>& careers) {
  std::map<std::string, std::string> statuses;
  for (const Item& name : items) {
    if (!careers.contains(name.text)) continue;
    std::string status = "(no status)";
    for (const Item& item : items) {
      const bool on_line = item.centre_y() >= name.min_y && item.centre_y() <= name.max_y;
      for (const char* known : kStatuses) {
        if (on_line && item.text == known) status = known;
      }
    }
    statuses[name.text] = status;
  }
  return statuses;
}

bool all_synced(const std::map<std::string, std::string>& statuses, std::size_t careers) {
  if (statuses.size() != careers) return false;
  for (const auto& [name, status] : statuses) {
    if (status != kStatuses[0]) return false;
  }
  return true;
}

std::string megabytes(std::uint64_t bytes) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / 1e6 << " MB";
  return text.str();
}

// Per save: its size beside the parse requests made for it and the bytes they carried.
void print_traffic(const std::vector<fs::path>& saves, const json& state) {
  std::cout << "Sent per save (requests, bytes sent, save size, share of the save):\n";
  for (const fs::path& save : saves) {
    const auto stamp = platform::file_stamp(save);
    if (!stamp) continue;
    std::uint64_t requests = 0, received = 0;
    for (const json& t : state.value("parse_traffic", json::array())) {
      if (t.value("size", 0ull) == stamp->size && t.value("file_mtime", 0ull) == stamp->mtime) {
        requests = t.value("requests", 0ull);
        received = t.value("received", 0ull);
      }
    }
    std::cout << "  " << std::left << std::setw(22) << save.filename().string() << std::right
              << std::setw(3) << requests << " requests " << std::setw(10) << received
              << " bytes   of " << std::setw(9) << megabytes(stamp->size) << "  (" << std::fixed
              << std::setprecision(2)
              << 100.0 * static_cast<double>(received) / static_cast<double>(stamp->size) << "%)\n";
  }
}

std::set<std::string> career_names(const std::vector<fs::path>& saves) {
  std::set<std::string> names;
  for (const fs::path& save : saves) {
    const std::string stem = save.stem().string();
    if (stem.find(" backup ") == std::string::npos) names.insert(stem);
  }
  return names;
}

ChildProcess::EnvChanges program_environment(const DemoHome& home) {
  ChildProcess::EnvChanges env{{"HOME", home.home().string()},
                               {"XDG_CONFIG_HOME", home.config_home().string()},
                               {"XDG_RUNTIME_DIR", home.runtime().string()}};
  // The session bus is found through the runtime folder on some desktops; the program's own
  // runtime folder has none, so the address is handed over.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (bus == nullptr && runtime != nullptr && fs::exists(fs::path(runtime) / "bus")) {
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (fs::path(runtime) / "bus").string();
  }
  return env;
}

int run_headless(const Options& options, DemoHome& home, DevServerProcess& service,
                 const std::vector<fs::path>& saves) {
  const auto started = Clock::now();
  const auto give_up = started + options.limit;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
  };
  fs::create_directories(options.out);
  // Consent was given before: the store choices are the defaults, and careers sync by themselves.
  write_file(home.config_home() / "Kestrow" / "config.json",
             json{{"consent_shown", true}, {"auto_sync", true}}.dump(2));

  Snapshots snapshots(home.root / "snapshots");
  auto env = program_environment(home);
  env["KESTROW_SNAPSHOT_DIR"] = snapshots.dir().string();
  ChildProcess program(KESTROW_AGAINST_DEVSERVER, {}, env, home.root / "kestrow-stderr.txt");
  const auto fail = [&](const std::string& what) {
    std::cerr << "kestrow-demo: " << what << "\nLast screen: " << snapshots.last_texts()
              << "\nThe program's error output:\n"
              << program.stderr_text();
    return 1;
  };
  if (!program.started()) return fail("the program did not start");

  const std::string sign_in = "Sign in with 127.0.0.1:" + std::to_string(service.port());
  auto items =
      snapshots.until([&](const auto& items) { return find(items, sign_in) != nullptr; }, left());
  if (items.empty()) return fail("the sign-in screen did not show");
  const fs::path sign_in_shot = options.out / "sign-in.png";
  fs::copy_file(snapshots.picture(), sign_in_shot, fs::copy_options::overwrite_existing);

  XInput input;
  if (!input.connected() || !input.find_window("Kestrow", program.pid())) {
    return fail("the window was not found on the display");
  }
  items = window_test::click_until(input, snapshots, sign_in, [&](const auto& items) {
    return find(items, "Waiting for you to click Allow\u2026") != nullptr;
  });
  if (items.empty()) return fail("the sign-in did not start");

  // The user's click on "Allow", on the service's page.
  std::optional<std::string> code;
  eventually(
      [&] {
        if (auto state = service_state(service.port())) code = pending_code(*state);
        return code.has_value();
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()), 100ms);
  if (!code) return fail("no sign-in waited on the service");
  httplib::Client browser("127.0.0.1", service.port());
  const auto allowed =
      browser.Post("/device/allow", httplib::Params{{"user_code", *code}, {"username", "demo"}});
  if (!allowed || allowed->status != 200) return fail("the service refused the sign-in");

  const std::set<std::string> careers = career_names(saves);
  std::map<std::string, std::string> statuses;
  items = snapshots.until(
      [&](const auto& items) {
        statuses = row_statuses(items, careers);
        return all_synced(statuses, careers.size());
      },
      left());
  const auto finished = Clock::now();
  // Otherwise the statuses are those of the last screen seen: where each career stopped.
  const bool synced = !items.empty();
  const fs::path careers_shot = options.out / (synced ? "careers-synced.png" : "careers-last.png");
  std::error_code no_picture;
  fs::copy_file(snapshots.picture(), careers_shot, fs::copy_options::overwrite_existing,
                no_picture);
  program.terminate();

  std::cout << "\nKestrow demo report\n"
            << "Careers found: " << statuses.size() << " of " << careers.size() << " ("
            << saves.size() << " saves)\n";
  for (const auto& [name, status] : statuses)
    std::cout << "  " << std::left << std::setw(10) << name << status << "\n";
  if (const auto state = service_state(service.port())) print_traffic(saves, *state);
  if (synced) {
    const auto seconds = std::chrono::duration<double>(finished - started).count();
    std::cout << "Time from start to all synced: " << std::fixed << std::setprecision(1) << seconds
              << " s\n"
              << "Screenshots: " << sign_in_shot.string() << ", " << careers_shot.string() << "\n";
    return 0;
  }
  return fail("not every career reached \u2714 Synced");
}

int run_desktop(DemoHome& home, DevServerProcess& service, const std::vector<fs::path>& saves) {
  ChildProcess program(KESTROW_AGAINST_DEVSERVER, {}, program_environment(home),
                       home.root / "kestrow-stderr.txt");
  if (!program.started()) return 1;
  std::cout << "Kestrow runs against the stand-in service at http://127.0.0.1:" << service.port()
            << " on sample saves in " << home.games().string() << ".\n"
            << "Sign in from its window; quit it (tray menu \"Quit\", or close the window where "
               "there is no tray) to end the demo.\n";
  std::set<std::string> announced;
  std::optional<int> exit_code;
  while (!exit_code) {
    // Every sign-in started from the window can be approved on the service's page too.
    if (const auto state = service_state(service.port())) {
      const auto code = pending_code(*state);
      if (code && announced.insert(*code).second) {
        std::cout << "Approve the sign-in (code " << *code
                  << ") at http://127.0.0.1:" << service.port() << "/device?code=" << *code
                  << std::endl;
      }
    }
    exit_code = program.wait_for_exit(1s);
  }
  if (const auto state = service_state(service.port())) print_traffic(saves, *state);
  if (*exit_code != 0) std::cerr << program.stderr_text();
  return *exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: kestrow-demo [--headless] [--out DIR] [--size-mb S] [--limit SECONDS]\n";
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::cerr << "kestrow-demo: needs a display (scripts/demo provides one when there is none)\n";
    return 2;
  }
  DemoHome home;
  fs::create_directories(home.runtime());
  fs::permissions(home.runtime(), fs::perms::owner_all);
  if (!make_saves(home, options->size_mb)) {
    std::cerr << "kestrow-demo: the sample saves could not be written\n";
    return 1;
  }
  const auto saves = saves_of(home);
  // The program was built for the service on this port.
  std::unique_ptr<DevServerProcess> service;
  try {
    service = std::make_unique<DevServerProcess>(
        std::vector<std::string>{"--port", std::to_string(KESTROW_DEVSERVER_TEST_PORT), "--data",
                                 home.service_data().string(), "--log",
                                 (home.root / "service.log").string(), "--poll-interval", "1"});
  } catch (const std::exception& e) {
    std::cerr << "kestrow-demo: " << e.what() << " (is port " << KESTROW_DEVSERVER_TEST_PORT
              << " taken?)\n";
    return 1;
  }
  return options->headless ? run_headless(*options, home, *service, saves)
                           : run_desktop(home, *service, saves);
}
