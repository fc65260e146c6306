#pragma once
// Start-up: runs once after the window and its drawing context exist and before the first frame.
// Installs the style, loads settings, token and cache, creates the shared state, starts the
// background jobs and loads the images; returns the App that every frame works on. The fonts are
// prepared beside it (prepare_fonts) and are ready before the first frame.

#include <functional>

#include "app/app.h"
#include "app/images.h"
#include "app/ui_session.h"

// Registers an image (premultiplied, linear filtering, edges clamped) with the renderer.
using TextureMaker = std::function<Texture(const Image&)>;

// Finds and reads the font files and fills the atlas with them. Touches nothing but its two
// arguments, so the host runs it on a thread of its own while the window opens.
void prepare_fonts(UiFonts& fonts, ImFontAtlas& atlas);

App start_app(UiSession& session, UiContextPtr ui, const TextureMaker& make_texture);

// The long-lived jobs, started with the shared state and the ends of the two queues.
struct JobQueues {
  Receiver<Job> jobs_in;     // the sync job's end
  Sender<Job> jobs_out;      // the scan job's end
  Receiver<WakeUp> wake_in;  // the scan job's end
};
void start_background_jobs(const SharedStatePtr& state, JobQueues queues, const UiContextPtr& ui);
