#pragma once
// Start-up: runs once after the window and its drawing context exist and before the first frame.
// Installs the style, loads settings, token and cache, creates the shared state, starts the
// background jobs and loads the images; returns the App that every frame works on. The fonts are
// prepared beside it (prepare_fonts) and are ready before the first frame.

#include <functional>

#include "app/app.h"
#include "app/images.h"
#include "app/ui_session.h"
#include "tray/main_window.h"
#include "tray/tray_icon.h"

// Registers an image (premultiplied, linear filtering, edges clamped) with the renderer.
using TextureMaker = std::function<Texture(const Image&)>;

// Starts the long-lived jobs for the App (its state, queues and owner of threads are set) with
// the jobs' ends of the two queues.
using JobStarter = std::function<void(App&, JobQueues)>;

// Finds and reads the font files and fills the atlas with them at `scale` pixels per point, once
// that is known. Touches nothing but its arguments, so the host runs it on a thread of its own
// while the window opens.
void prepare_fonts(UiFonts& fonts, ImFontAtlas& atlas, const std::function<float()>& scale);

// What start-up needs of the window host besides the drawing context. Left empty (as in tests),
// the program has no window to find and runs without a tray.
struct HostServices {
  MainWindowLookup find_main_window;
  TrayMaker make_tray;
  std::function<void()> quit;  // the tray's "Quit": asks the GUI loop to end
  // The window is on screen and has the focus; any thread, never blocks. Empty: it never is.
  std::function<bool()> window_in_front;
};

// The real jobs: the sync and scan jobs and the update check on threads owned by
// `app.background`.
void start_background_jobs(App& app, JobQueues queues);

// The same, with the update check's random draws taken from `draw` (where in its range the first
// check's wait falls, for one).
void start_background_jobs_drawing(App& app, JobQueues queues,
                                   std::function<double(double, double)> draw);

App start_app(UiSession& session, UiContextPtr ui, const TextureMaker& make_texture,
              const HostServices& host = {}, const JobStarter& start_jobs = start_background_jobs);
