// The folder picker on Linux: the desktop portal's file chooser when a portal answers on the
// session bus (it shows the desktop's own dialog, also from inside a sandbox), else zenity, else
// kdialog.

#include "platform/folder_picker.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/linux/main_loop.h"

extern char** environ;

namespace platform {

namespace {

using Folder = std::optional<std::filesystem::path>;

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kTitle[] = "Choose your Football Manager games folder";

// What became of asking the portal: nobody answered the call (so another dialog may be tried),
// or the portal showed its dialog and this is what the user chose.
struct NoPortal {};
using PortalOutcome = std::variant<NoPortal, Folder>;

GDBusConnection* connect(const std::string& given_address) {
  gchar* address = given_address.empty()
                       ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                       : g_strdup(given_address.c_str());
  if (address == nullptr) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return connection;
}

// The portal answers on a request object whose path it derives from the caller's bus name and a
// token of the caller's choosing, so the answer can be listened for before the call is made.
std::string request_path(GDBusConnection* connection, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

Folder folder_of_results(GVariant* results) {
  const gchar** uris = nullptr;
  if (!g_variant_lookup(results, "uris", "^a&s", &uris) || uris == nullptr) return std::nullopt;
  Folder folder;
  if (uris[0] != nullptr) {
    GFile* file = g_file_new_for_uri(uris[0]);
    if (gchar* path = g_file_get_path(file)) {  // null for a place that is not a local path
      if (*path != '\0') folder = std::filesystem::path(path);
      g_free(path);
    }
    g_object_unref(file);
  }
  g_free(uris);
  return folder;
}

// Waits on a main loop of its own for the portal's one answer, or for the portal to go away.
struct Wait {
  GMainLoop* loop = nullptr;
  Folder folder;

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self_pointer) {
    auto* self = static_cast<Wait*>(self_pointer);
    guint32 response = 2;
    GVariant* results = nullptr;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      g_variant_get(parameters, "(u@a{sv})", &response, &results);
    }
    // 0: chosen, 1: cancelled, anything else: the dialog ended some other way.
    if (response == 0 && results != nullptr) self->folder = folder_of_results(results);
    if (results != nullptr) g_variant_unref(results);
    g_main_loop_quit(self->loop);
  }
  static void on_gone(GDBusConnection*, const gchar*, gpointer self_pointer) {
    g_main_loop_quit(static_cast<Wait*>(self_pointer)->loop);
  }
  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer self_pointer) {
    g_main_loop_quit(static_cast<Wait*>(self_pointer)->loop);
  }
};

// Asks the portal to take its dialog down; the reply is not waited for.
void close_request(GDBusConnection* connection, const std::string& handle) {
  g_dbus_connection_call(connection, kPortal, handle.c_str(), "org.freedesktop.portal.Request",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

PortalOutcome ask_portal(GDBusConnection* connection, GMainContext* context,
                         FolderPickerAbandon* abandon) {
  const std::string token = "kestrow" + std::to_string(g_random_int());
  const std::string expected = request_path(connection, token);
  Wait wait;
  wait.loop = g_main_loop_new(context, FALSE);
  const gulong closed = g_signal_connect(connection, "closed", G_CALLBACK(&Wait::on_closed), &wait);
  const auto subscribe = [&](const std::string& path) {
    return g_dbus_connection_signal_subscribe(
        // Only the portal's answer counts: another program on the bus could send one too.
        connection, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Wait::on_response, &wait, nullptr);
  };
  std::vector<guint> subscriptions{subscribe(expected)};

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  // Abandoning cuts the call short or ends the wait for the answer, whichever is under way.
  GCancellable* cancellable = g_cancellable_new();
  const bool shows =
      abandon == nullptr || abandon->dialog_shows([cancellable, loop = wait.loop, context] {
        g_cancellable_cancel(cancellable);
        linux_glib::quit_from_inside(loop, context);
      });
  GError* error = nullptr;
  GVariant* reply =
      !shows ? nullptr
             : g_dbus_connection_call_sync(
                   connection, kPortal, kPortalPath, "org.freedesktop.portal.FileChooser",
                   "OpenFile", g_variant_new("(ssa{sv})", "", kTitle, &options),
                   G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error);

  PortalOutcome outcome = NoPortal{};
  std::string request = expected;
  if (reply != nullptr) {
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Older portals choose the path themselves.
    if (handle != nullptr) request = handle;
    if (request != expected) subscriptions.push_back(subscribe(request));
    g_variant_unref(reply);
    // The answer may take as long as the user likes, but not longer than the portal lives.
    const guint watch =
        g_bus_watch_name_on_connection(connection, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                       &Wait::on_gone, &wait, nullptr);
    if (!g_dbus_connection_is_closed(connection)) g_main_loop_run(wait.loop);
    g_bus_unwatch_name(watch);
    outcome = wait.folder;
  } else if (error != nullptr) {
    g_error_free(error);
  }
  if (abandon != nullptr) {
    abandon->dialog_ended();
    if (abandon->abandoned()) {
      // The portal may have put its dialog up even when the call was cut short.
      close_request(connection, request);
      outcome = Folder{};  // whatever the user was choosing no longer counts
    }
  }
  g_object_unref(cancellable);
  for (guint subscription : subscriptions)
    g_dbus_connection_signal_unsubscribe(connection, subscription);
  g_signal_handler_disconnect(connection, closed);
  g_main_loop_unref(wait.loop);
  return outcome;
}

PortalOutcome pick_with_portal(const std::string& bus_address, FolderPickerAbandon* abandon) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  PortalOutcome outcome = NoPortal{};
  if (GDBusConnection* connection = connect(bus_address)) {
    outcome = ask_portal(connection, context, abandon);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  // Anything the connection still had queued for this context goes with it.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return outcome;
}

// The program's file in one of the search folders, or empty.
std::string find_program(const std::string& name, const std::string& search_path) {
  std::string_view rest = search_path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;  // never the current folder
    const std::string file = std::string(folder) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(file)) return file;
  }
  return {};
}

struct NotStarted {};
struct Ended {
  int exit_code = -1;
  std::string output;
};

// Runs a program with its standard output captured, no input and its errors dropped, and waits
// for it to end. Abandoning ends it: it runs in a process group of its own, which is killed whole
// (a dialog started through a script leaves no helper holding the output open).
std::variant<NotStarted, Ended> run(const std::string& file, std::vector<std::string> arguments,
                                    FolderPickerAbandon* abandon) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return NotStarted{};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  // The dialogs' own complaints (toolkit warnings) are not the program's to print.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  std::string program = file;
  argv.push_back(program.data());
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return NotStarted{};
  }
  // The group is killed only until the child is reaped below, so its number cannot have been
  // given to another process meanwhile.
  if (abandon != nullptr) abandon->dialog_shows([pid] { ::kill(-pid, SIGKILL); });
  Ended ended;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (n > 0) {
      ended.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  if (abandon != nullptr) abandon->dialog_ended();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

// The dialogs that print the chosen folder on a line of their own and end with 0, or end with
// another code when cancelled.
struct FallbackDialog {
  const char* program;
  std::vector<std::string> arguments;
};

std::optional<Folder> pick_with(const FallbackDialog& dialog, const std::string& search_path,
                                FolderPickerAbandon* abandon) {
  const std::string file = find_program(dialog.program, search_path);
  if (file.empty()) return std::nullopt;
  const auto result = run(file, dialog.arguments, abandon);
  const auto* ended = std::get_if<Ended>(&result);
  if (ended == nullptr) return std::nullopt;
  if (ended->exit_code != 0) return Folder{};
  std::string line = ended->output;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.empty() || line.find('\n') != std::string::npos) return Folder{};
  return Folder{std::filesystem::path(line)};
}

}  // namespace

FolderPickerPlaces default_folder_picker_places() {
  const char* path = std::getenv("PATH");
  return {std::string(), path != nullptr ? path : ""};
}

std::optional<std::filesystem::path> pick_folder(const FolderPickerPlaces& places,
                                                 FolderPickerAbandon* abandon) {
  const auto abandoned = [abandon] { return abandon != nullptr && abandon->abandoned(); };
  if (abandoned()) return std::nullopt;
  PortalOutcome portal = pick_with_portal(places.bus_address, abandon);
  if (auto* folder = std::get_if<Folder>(&portal)) return *folder;
  const FallbackDialog dialogs[] = {
      {"zenity", {"--file-selection", "--directory", std::string("--title=") + kTitle}},
      {"kdialog", {"--getexistingdirectory", "--title", kTitle}},
  };
  for (const auto& dialog : dialogs) {
    // A dialog that showed decides, whether it was cancelled or not; the next is tried only when
    // this one could not start.
    if (abandoned()) return std::nullopt;
    if (auto outcome = pick_with(dialog, places.search_path, abandon)) return *outcome;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> pick_folder(FolderPickerAbandon* abandon) {
  return pick_folder(default_folder_picker_places(), abandon);
}

}  // namespace platform
