// The folder picker: the desktop portal on a bus of the test's own, and the dialogs tried when no
// portal answers, played by small scripts.

#include "platform/folder_picker.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

#include "support/temp_dir.h"
#include "support/test_bus.h"

namespace {

using std::filesystem::path;

// Introspection data for the portal's FileChooser with only OpenFile; run registers it at the
// portal's object path, so each OpenFile from pick_folder reaches on_call.
constexpr char kFileChooser[] = R"xml(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)xml";

// The request object that the portal puts up for each dialog; Close takes the dialog down.
constexpr char kRequest[] = R"xml(<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)xml";

// What the portal does with one OpenFile call.
struct Choose {
  // The URI sent in the Response's "uris" entry; pick_folder turns a file: URI into a path,
  // undoing percent escapes, and gives nothing for any other scheme.
  std::string uri;
};
// Answered with response code 1 and no "uris"; on_call also falls back to this once the list of
// answers is used up.
struct Cancel {};
struct GoAway {};  // leaves the bus without answering
// Another program on the bus answers first with a folder of its choosing; then the portal
// answers with `uri`.
struct ImpostorFirst {
  std::string impostor_uri;
  std::string uri;
};
// The dialog shows and waits for the user, who never comes.
struct NeverAnswers {};
// The call itself is never answered, though the dialog is up (a portal that has hung).
struct NeverReplies {};
using PortalAnswer =
    std::variant<Choose, Cancel, GoAway, ImpostorFirst, NeverAnswers, NeverReplies>;

// Emits a Response with a chosen folder to `destination` at `handle`.
void emit_response(GDBusConnection* connection, const std::string& destination,
                   const std::string& handle, guint32 response, const std::string& uri) {
  // The results dictionary holds "uris" only for a non-empty uri, so a cancel carries an empty
  // dictionary.
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (!uri.empty()) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
  }
  // Sent to the caller's unique name at the request handle, which is where the picker listens for
  // the answer to its call.
  g_dbus_connection_emit_signal(connection, destination.c_str(), handle.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", response, &results), nullptr);
  // Flushed so the signal has left this connection before the function returns; the impostor's
  // connection is closed right after its call.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

// The desktop portal's file chooser, answering each call with the next of its answers.
class FakePortal {
 public:
  // Construction blocks until the thread has either claimed the portal's name or failed, so
  // serving() has its final value once the constructor returns.
  FakePortal(const std::string& address, std::vector<PortalAnswer> answers)
      : address_(address),
        answers_(std::move(answers)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    // The address is captured by value because run gets it as an argument; address_ keeps its own
    // copy for the impostor's second connection.
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    // Without this wait, serving() could be read before run has set serving_.
    started_changed_.wait(lock, [&] { return started_; });
  }
  // The thread is joined before the loop and context are unreffed, because run still uses both
  // until it returns.
  ~FakePortal() {
    quit_from_inside(loop_, context_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Read without the lock; it is set once under mutex_ before the constructor's wait ends and
  // never changes after that.
  bool serving() const { return serving_; }
  // One entry per OpenFile that reached the portal, answered or not, so this counts the dialogs
  // that were shown.
  int calls() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(directory_asked_.size());
  }
  // The request objects that were told to close, in order.
  std::vector<std::string> closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Whether each call asked for folders only.
  std::vector<bool> directory_asked() {
    std::lock_guard lock(mutex_);
    return directory_asked_;
  }

 private:
  // Runs on the portal's own thread; pushing the context as thread-default makes the connection
  // dispatch method calls to this thread's loop.
  void run(const std::string& address) {
    g_main_context_push_thread_default(context_);
    connection_ = connect_to(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileChooser, nullptr);
    request_node_ = g_dbus_node_info_new_for_xml(kRequest, nullptr);
    bool owned = false;
    if (connection_ != nullptr) {
      static const GDBusInterfaceVTable calls{&FakePortal::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                        node->interfaces[0], &calls, this, nullptr, nullptr);
      // The loop runs only if the name was claimed; otherwise run goes straight on to cleanup, and
      // serving() reports false.
      owned = name_call("RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u));
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
      serving_ = owned;
    }
    started_changed_.notify_all();
    if (owned) g_main_loop_run(loop_);
    // Calls held back by NeverReplies get an error here once the loop stops, so none is left
    // without an answer when the connection closes.
    for (GDBusMethodInvocation* call : unanswered_) {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "gone");
    }
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_dbus_node_info_unref(node);
    g_dbus_node_info_unref(request_node_);
    g_main_context_pop_thread_default(context_);
  }

  // Synchronous call to the bus daemon with a 60 s timeout; it is true only when the reply's
  // number is 1, and false when the call itself fails.
  bool name_call(const char* method, GVariant* parameters) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        method, parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
  }

  // Builds the request handle the way the portal does, from the sender's unique name and the
  // caller's handle_token. For example, sender ":1.42" with token "abc" gives
  // "/org/freedesktop/portal/desktop/request/1_42/abc", a path the picker can compute before the
  // call returns.
  static void on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                      const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_pointer) {
    auto* self = static_cast<FakePortal*>(self_pointer);
    GVariant* options = g_variant_get_child_value(parameters, 2);
    // If the options carry no handle_token, "t" is used. "&s" borrows the string from options, so
    // options is unreffed only after the handle has been built.
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    gboolean directory = FALSE;
    g_variant_lookup(options, "directory", "b", &directory);
    std::string unique = std::string(sender).substr(1);
    for (char& c : unique) {
      if (c == '.') c = '_';
    }
    const std::string handle =
        "/org/freedesktop/portal/desktop/request/" + unique + "/" + std::string(token);
    g_variant_unref(options);
    PortalAnswer answer = Cancel{};
    {
      std::lock_guard lock(self->mutex_);
      // Recorded for every call before the answer is chosen, so calls() and directory_asked() also
      // count the calls that are never answered.
      self->directory_asked_.push_back(directory);
      if (!self->answers_.empty()) {
        answer = self->answers_.front();
        self->answers_.erase(self->answers_.begin());
      }
    }
    // Both hanging answers put up a Request object at the handle, so a Close sent by the picker
    // when it gives up is recorded by on_request_call.
    if (std::holds_alternative<NeverAnswers>(answer) ||
        std::holds_alternative<NeverReplies>(answer)) {
      static const GDBusInterfaceVTable request_calls{
          &FakePortal::on_request_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, handle.c_str(),
                                        self->request_node_->interfaces[0], &request_calls, self,
                                        nullptr, nullptr);
      if (std::holds_alternative<NeverReplies>(answer)) {
        // The invocation is kept unanswered until run replies to it with an error after the loop
        // ends.
        self->unanswered_.push_back(invocation);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
      return;
    }
    // Every other answer first returns the handle; the Response, if any, follows the reply.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    if (std::holds_alternative<GoAway>(answer)) {
      // Releasing the name without any Response simulates a portal that has left the bus; the
      // result of the release is ignored.
      self->name_call("ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"));
      return;
    }
    // A second connection has a different unique name, so its Response to the same handle comes
    // from a sender other than the portal. The real answer is then sent as a plain Choose.
    if (auto* impostor = std::get_if<ImpostorFirst>(&answer)) {
      GDBusConnection* other = connect_to(self->address_);
      if (other != nullptr) {
        emit_response(other, sender, handle, 0, impostor->impostor_uri);
        g_dbus_connection_close_sync(other, nullptr, nullptr);
        g_object_unref(other);
      }
      answer = Choose{impostor->uri};
    }
    if (auto* choose = std::get_if<Choose>(&answer)) {
      emit_response(connection, sender, handle, 0, choose->uri);
    } else {
      // A cancel is response code 1 with an empty uri, so no "uris" entry.
      emit_response(connection, sender, handle, 1, "");
    }
  }

  // kRequest declares only Close, so every call here is a Close; its object path is recorded and
  // an empty reply is returned.
  static void on_request_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                              const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                              gpointer self_pointer) {
    auto* self = static_cast<FakePortal*>(self_pointer);
    {
      std::lock_guard lock(self->mutex_);
      self->closed_.push_back(path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::string address_;
  // Consumed from the front, one answer per OpenFile, under mutex_.
  std::vector<PortalAnswer> answers_;
  // Created in run and used by on_call to register Request objects; freed when run ends.
  GDBusNodeInfo* request_node_ = nullptr;
  std::vector<GDBusMethodInvocation*> unanswered_;  // the portal's thread only
  // Written on the portal's thread under mutex_ and read by the test through closed().
  std::vector<std::string> closed_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  // Guards answers_, closed_, directory_asked_, started_ and serving_, which are shared between
  // the portal's thread and the test thread.
  std::mutex mutex_;
  std::condition_variable started_changed_;
  bool started_ = false;
  bool serving_ = false;
  std::vector<bool> directory_asked_;
  std::thread thread_;
};

// Prepends the shell line and sets mode 0755 so the script can run when pick_folder finds it in
// the given program folders.
void write_script(const path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
}

// Three answers are used by three pick_folder calls in order; the zenity script would print
// "/from/zenity", so a fallback taken by mistake would show in the first result.
TEST(FolderPicker, ThePortalsChoiceIsTheFolderAndItsCancelIsNothing) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TempDir programs;  // a fallback that must not be reached while the portal answers
  write_script(programs / "zenity", "echo /from/zenity\n");
  FakePortal portal(bus.address(), {Choose{"file:///home/m/My%20Saves/games"}, Cancel{},
                                    Choose{"https://example.org/games"}});
  ASSERT_TRUE(portal.serving());
  const platform::FolderPickerPlaces places{bus.address(), programs.path().string()};
  // "%20" in the URI comes back as a space in the path.
  EXPECT_EQ(platform::pick_folder(places), path("/home/m/My Saves/games"));
  EXPECT_EQ(platform::pick_folder(places), std::nullopt);
  // A place that is not on this computer's file system is no folder.
  EXPECT_EQ(platform::pick_folder(places), std::nullopt);
  // Every one of the three calls asked the portal for folders only.
  EXPECT_EQ(portal.directory_asked(), (std::vector<bool>{true, true, true}));
}

TEST(FolderPicker, AnAnswerFromAnotherProgramOnTheBusIsIgnored) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TempDir programs;
  FakePortal portal(bus.address(),
                    {ImpostorFirst{"file:///tmp/elsewhere", "file:///home/m/games"}});
  ASSERT_TRUE(portal.serving());
  const platform::FolderPickerPlaces places{bus.address(), programs.path().string()};
  EXPECT_EQ(platform::pick_folder(places), path("/home/m/games"));
}

// zenity is installed here, yet the result is nothing: once the portal has taken the call, its
// leaving does not lead to the fallback dialogs.
TEST(FolderPicker, APortalThatLeavesWithoutAnsweringGivesNothing) {
  PrivateBus bus;
  ASSERT_TRUE(bus.up());
  TempDir programs;
  write_script(programs / "zenity", "echo /from/zenity\n");
  FakePortal portal(bus.address(), {GoAway{}});
  ASSERT_TRUE(portal.serving());
  EXPECT_EQ(platform::pick_folder({bus.address(), programs.path().string()}), std::nullopt);
}

TEST(FolderPicker, WithoutAPortalTheDialogsAreTriedInTurnUntilOneStarts) {
  struct Case {
    const char* name;
    std::optional<std::string> zenity, kdialog;  // each script's body, absent: not installed
    std::optional<path> picked;
    std::vector<std::string> ran;  // the arguments each started dialog got, in order
  };
  // Each script appends its own path and arguments to a file named "ran" beside it, so the test
  // sees which dialogs started and how.
  const std::string record = "echo \"$0 $*\" >> \"$(dirname \"$0\")/ran\"\n";
  const Case cases[] = {
      {"zenity picks",
       record + "echo '/home/m/a folder/games'\n",
       record + "echo /from/kdialog\n",
       path("/home/m/a folder/games"),
       {"zenity --file-selection --directory"}},
      {"zenity cancelled",
       record + "exit 1\n",
       record + "echo /from/kdialog\n",
       std::nullopt,
       {"zenity --file-selection --directory"}},
      {"zenity fails",
       record + "echo oops >&2; exit 255\n",
       std::nullopt,
       std::nullopt,
       {"zenity --file-selection --directory"}},
      {"only kdialog",
       std::nullopt,
       record + "echo /from/kdialog\n",
       path("/from/kdialog"),
       {"kdialog --getexistingdirectory"}},
      {"zenity prints nothing",
       record,
       std::nullopt,
       std::nullopt,
       {"zenity --file-selection --directory"}},
      {"neither", std::nullopt, std::nullopt, std::nullopt, {}},
  };
  // Nobody claims the portal's name on this bus, so every case goes to the dialogs.
  PrivateBus bus;  // a bus on which nobody serves the portal
  ASSERT_TRUE(bus.up());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir programs;
    if (c.zenity) write_script(programs / "zenity", *c.zenity);
    if (c.kdialog) write_script(programs / "kdialog", *c.kdialog);
    // The first search folder does not exist and must be passed over for the scripts in the second
    // one to be found.
    EXPECT_EQ(platform::pick_folder({bus.address(), "/nonexistent:" + programs.path().string()}),
              c.picked);
    std::vector<std::string> ran;
    std::string lines = read_file(programs / "ran");
    // In the "neither" case no script runs, and the case expects no lines.
    for (std::size_t at = 0; at < lines.size();) {
      const auto end = lines.find('\n', at);
      std::string line = lines.substr(at, end - at);
      // "<folder>/zenity --file-selection ..." without the folder and the title.
      line = line.substr(programs.path().string().size() + 1);
      // With no " --title", find gives npos and the whole line is kept.
      line = line.substr(0, line.find(" --title"));
      ran.push_back(line);
      // A last line without a newline ends the loop instead of being read again.
      at = end == std::string::npos ? lines.size() : end + 1;
    }
    EXPECT_EQ(ran, c.ran);
  }
}

// The bus address is a socket path that does not exist, and the folder for dialogs does not exist
// either; both ways must fail and give nothing.
TEST(FolderPicker, WithNoBusAndNoDialogItReturnsNothing) {
  TempDir dir;
  const platform::FolderPickerPlaces places{"unix:path=" + (dir / "no-bus").string(),
                                            (dir / "empty").string()};
  EXPECT_EQ(platform::pick_folder(places), std::nullopt);
}

// True once the process has ended (a zombie that nobody has reaped yet counts as ended).
bool process_gone(pid_t pid) {
  // kill with signal 0 only checks that the process exists. ESRCH means it is gone; any other
  // error, such as EPERM, counts as still running.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the last ") " because the command name in parentheses may itself hold spaces
  // or parentheses. For example, "123 (a) b) Z …" gives "Z".
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0;
}

pid_t pid_in(const path& file) {
  const std::string text = read_file(file);
  // An empty file gives 0, which the callers reject with ASSERT_GT; text that is not a number
  // makes stol throw.
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

TEST(FolderPicker, AbandoningTakesDownADialogThatNeverAnswers) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::optional<PortalAnswer> portal;  // absent: no portal, zenity shows the dialog
  };
  const Case cases[] = {
      {"the portal's dialog", NeverAnswers{}},
      {"a portal that never replies to the call", NeverReplies{}},
      {"zenity, through a script that starts a helper", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBus bus;
    ASSERT_TRUE(bus.up());
    TempDir programs;
    // A dialog that never ends by itself, run by a shell that waits on a helper of its own.
    write_script(programs / "zenity",
                 "echo $$ > \"$(dirname \"$0\")/pid.part\"\n"
                 "mv \"$(dirname \"$0\")/pid.part\" \"$(dirname \"$0\")/pid\"\n"
                 "sleep 1000 &\n"
                 "echo $! > \"$(dirname \"$0\")/helper\"\n"
                 "wait\n");
    // Emplaced only in the portal cases; with nobody on the bus, pick_folder falls back to the
    // zenity script.
    std::optional<FakePortal> portal;
    if (c.portal) {
      portal.emplace(bus.address(), std::vector<PortalAnswer>{*c.portal});
      ASSERT_TRUE(portal->serving());
    }
    platform::FolderPickerAbandon abandon;
    // Run on another thread so this one can call abandon while pick_folder is blocked on the
    // dialog.
    auto picked = std::async(std::launch::async, [&] {
      return platform::pick_folder({bus.address(), programs.path().string()}, &abandon);
    });
    const auto shown = [&] {
      // The helper file is written after the pid file has been moved into place, so once it exists
      // both pids can be read.
      return portal ? portal->calls() > 0 : std::filesystem::exists(programs / "helper");
    };
    ASSERT_TRUE(eventually(shown, kSafetyLimit));
    // Checked before abandoning, so a dialog that ended on its own cannot pass for one that was
    // taken down.
    EXPECT_EQ(picked.wait_for(0s), std::future_status::timeout) << "the dialog ended by itself";

    abandon.abandon();
    ASSERT_EQ(picked.wait_for(kSafetyLimit), std::future_status::ready);
    EXPECT_EQ(picked.get(), std::nullopt);
    if (portal) {
      // The portal's dialog was told to go; nothing fell back to another dialog.
      EXPECT_TRUE(eventually([&] { return portal->closed().size() == 1; }, kSafetyLimit));
      // No pid file means the zenity script never started, so the portal case did not fall back to
      // the dialogs.
      EXPECT_FALSE(std::filesystem::exists(programs / "pid"));
    } else {
      // The dialog's pid is that of the shell running the script, and the helper is the background
      // sleep that the shell waits on.
      const pid_t dialog = pid_in(programs / "pid"), helper = pid_in(programs / "helper");
      ASSERT_GT(dialog, 0);
      ASSERT_GT(helper, 0);
      // The shell must already be gone when pick_folder returns; the helper is given until
      // kSafetyLimit to go.
      EXPECT_TRUE(process_gone(dialog));
      EXPECT_TRUE(eventually([&] { return process_gone(helper); }, kSafetyLimit));
    }
    // Once abandoned, the picker shows nothing more.
    EXPECT_EQ(platform::pick_folder({bus.address(), programs.path().string()}, &abandon),
              std::nullopt);
    if (portal) {
      EXPECT_EQ(portal->calls(), 1);
    }
  }
}

}  // namespace
