// GNOME's settings through GSettings: `high-contrast` of org.gnome.desktop.a11y.interface and
// `text-scaling-factor` of org.gnome.desktop.interface, each only where its schema is installed
// (asking GSettings for a schema it does not know ends the process).

#include "platform/system_look.h"
#include "platform/linux/main_loop.h"

#include <gio/gio.h>

#include <thread>

namespace platform {
namespace {

constexpr const char* kA11ySchema = "org.gnome.desktop.a11y.interface";
constexpr const char* kHighContrast = "high-contrast";
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kTextScaling = "text-scaling-factor";

// The settings of a schema that is installed and has the key; null otherwise.
GSettings* settings_with(const char* schema_id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
  if (schema == nullptr) return nullptr;
  const bool has_key = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return has_key ? g_settings_new(schema_id) : nullptr;
}

class GnomeLookWatcher : public SystemLookWatcher {
 public:
  explicit GnomeLookWatcher(std::function<void()> changed)
      : published_(std::move(changed)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { run(); });
  }

  ~GnomeLookWatcher() override {
    // Told to end from inside the loop, so that a stop before it has started is not lost.
    linux_glib::quit_from_inside(loop_, context_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  SystemLook current() override { return published_.current(); }

 private:
  void run() {
    g_main_context_push_thread_default(context_);
    // Created here, so that their change signals arrive in this thread's loop.
    GSettings* a11y = settings_with(kA11ySchema, kHighContrast);
    GSettings* interface = settings_with(kInterfaceSchema, kTextScaling);
    const auto on_change = +[](GSettings*, const gchar*, gpointer self) {
      auto* watcher = static_cast<GnomeLookWatcher*>(self);
      watcher->published_.again(watcher->read());
    };
    if (a11y != nullptr) {
      a11y_ = a11y;
      g_signal_connect(a11y, "changed::high-contrast", G_CALLBACK(on_change), this);
    }
    if (interface != nullptr) {
      interface_ = interface;
      g_signal_connect(interface, "changed::text-scaling-factor", G_CALLBACK(on_change), this);
    }
    published_.first(read());
    g_main_loop_run(loop_);
    if (a11y != nullptr) g_object_unref(a11y);
    if (interface != nullptr) g_object_unref(interface);
    g_main_context_pop_thread_default(context_);
  }

  SystemLook read() const {
    SystemLook look;
    if (a11y_ != nullptr) look.high_contrast = g_settings_get_boolean(a11y_, kHighContrast);
    if (interface_ != nullptr) {
      look.text_scale = clamped_text_scale(g_settings_get_double(interface_, kTextScaling));
    }
    return look;
  }

  PublishedLook published_;
  GMainContext* context_;
  GMainLoop* loop_;
  GSettings* a11y_ = nullptr;  // this thread's only
  GSettings* interface_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SystemLookWatcher> watch_system_look(std::function<void()> changed) {
  return std::make_unique<GnomeLookWatcher>(std::move(changed));
}

}  // namespace platform
