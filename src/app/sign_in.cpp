// The sign-in screen: the device sign-in (a code confirmed in the browser), or a pasted token;
// the wait for the account after either, and the last error.

#include <imgui.h>

#include <chrono>
#include <future>
#include <string>

#include "api/base_url.h"
#include "api/token_store.h"
#include "app/disconnect.h"
#include "app/keyboard.h"
#include "app/screens.h"
#include "app/ui_session.h"
#include "app/widgets.h"
#include "state/job_requests.h"

namespace {

const ImVec2 kLockupBox{260, 64};
constexpr float kLockupHeight = 56;
constexpr float kTokenFieldWidth = 320;
constexpr const char* kUnusableToken =
    "That token can't be used. Copy it again from the Dashboard, without anything around it.";

std::string trimmed(const std::string& text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t first = 0, last = text.size();
  while (first < last && space(text[first]))
    ++first;
  while (last > first && space(text[last - 1]))
    --last;
  return text.substr(first, last - first);
}

void centred_label(const std::string& text, const TextStyle& style = {}) {
  ui::centre_next(ui::text_size(text, style).x);
  ui::label(text, style);
}

bool centred_button(const ButtonSpec& button, bool enabled = true) {
  ui::centre_next(ui::button_size(button).x);
  return ui::add_button(button, enabled);
}

void centred_spinner() {
  ui::centre_next(ImGui::GetFrameHeight());
  ui::spinner();
}

void centred_link(const std::string& text, const std::string& url, const TextStyle& style = {}) {
  ui::centre_next(ui::text_size(text, style).x);
  ui::hyperlink(text, url, style);
}

void lockup(const App& app) {
  const ImVec2 size = ui::pixels(kLockupBox);
  ui::centre_next(size.x);
  const ImVec2 box = ImGui::GetCursorScreenPos();
  ui::logo_lockup(app.logo, app.wordmark, kLockupHeight);
  ImGui::SetCursorScreenPos(box);
  ImGui::Dummy(size);
}

void start_token_store(App& app, std::string token) {
  auto answer = std::make_shared<std::promise<bool>>();
  app.storing_token = App::TokenStore{answer->get_future()};
  // After any removal of the previous token that is still under way. The outcome is published
  // here rather than by a frame, so that a store that ends while the window is hidden signs in
  // all the same.
  app.errands.run([answer, store = app.services.store_token, shared = app.state, jobs = app.jobs,
                   ui = app.ui, token] {
    const std::optional<std::string> problem = store(token);
    {
      auto state = shared->lock();
      if (problem) {
        state->error = "Couldn't store the token: " + *problem;
      } else {
        hand_over_token(*state, jobs, state->config.base_url, token);
      }
    }
    answer->set_value(!problem);
    if (ui) ui->state_changed();
  });
}

void start_device_sign_in(AppState& state, App& app) {
  state.error.reset();
  // Nothing is opened until the job has filled in the page.
  state.sign_in = PendingSignIn{"", "", true};
  app.services.start_sign_in(app.background,
                             SignInJob{state.config.base_url, app.state, app.jobs, app.ui,
                                       app.services.time, app.background.stop_signal()});
}

void idle_layout(AppState& state, App& app, const std::string& host) {
  // Enter that no control took: the pasted token when there is one, else the device sign-in.
  const bool enter = keyboard::take_enter(session().keyboard);
  const std::string pasted = app.show_token_input ? trimmed(app.token_input) : std::string();
  centred_label("Connect the app to your " + host + " account. You only do this once.");
  ui::space(12);
  const bool sign_in = centred_button(ui::accent_button("Sign in with " + host), !state.token);
  if (sign_in || (enter && pasted.empty() && !state.token)) {
    start_device_sign_in(state, app);
  }
  ui::space(8);
  centred_link("No account yet? Create one on " + host + "/register",
               state.config.base_url + "/register", text_style::small());
  ui::space(18);
  const char* toggle = app.show_token_input ? "Hide token sign-in" : "Use a token instead";
  if (centred_button(ui::frameless_button(toggle, text_style::weak(text_style::small())))) {
    app.show_token_input = !app.show_token_input;
  }
  if (!app.show_token_input) return;

  centred_label("Create a token on your " + host + " Dashboard and paste it here.",
                text_style::weak(text_style::small()));
  // The token is masked, as a password is, unless the user asks to see it.
  const char* show = app.show_token ? "Hide" : "Show";
  const ButtonSpec show_button = ui::frameless_button(show, text_style::weak(text_style::small()));
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ui::centre_next(ui::text_pixels(kTokenFieldWidth) + spacing + ui::button_size(show_button).x);
  ui::text_field("token", &app.token_input, "Paste your token", kTokenFieldWidth, !app.show_token);
  ImGui::SameLine();
  if (ui::add_button(show_button)) app.show_token = !app.show_token;
  const std::string token = trimmed(app.token_input);
  const bool can_connect = !token.empty() && !app.storing_token;
  if (centred_button(ui::plain_button("Connect"), can_connect) || (enter && can_connect)) {
    // What could not go into a request's header as it is, is never stored or sent.
    if (is_acceptable_token(token)) {
      start_token_store(app, token);
    } else {
      state.error = kUnusableToken;
    }
  }
}

void code_layout(AppState& state, const std::string& host) {
  // The sign-in job opens the page itself, drawn or hidden.
  const PendingSignIn& sign_in = *state.sign_in;
  centred_label("Confirm in your browser", text_style::strong(text_style::sized(16)));
  ui::space(6);
  if (!sign_in.user_code.empty()) {
    centred_label("We opened " + host +
                  ". Log in if asked, check that it shows this code, and click Allow.");
    ui::space(10);
    centred_label(sign_in.user_code, text_style::strong(text_style::monospace(28)));
    // A click on the code copies it, for a browser that did not open; so do Ctrl+C, Space and
    // Enter while it has the keyboard focus.
    KeyboardFocus& keys = session().keyboard;
    const ImGuiID code = ImGui::GetID("##code");
    const bool pressed = ui::keyboard_stop(code);
    const bool copy = pressed || (keyboard::has_focus(keys, code) && keyboard::take_copy(keys));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || copy)
      ImGui::SetClipboardText(sign_in.user_code.c_str());
    ui::tooltip("Click to copy");
    ui::space(10);
    {
      constexpr const char* kWaiting = "Waiting for you to click Allow\u2026";
      const TextStyle weak = text_style::weak();
      const float spinner = ImGui::GetFrameHeight();
      const ImVec2 text = ui::text_size(kWaiting, weak);
      const float width = spinner + ImGui::GetStyle().ItemSpacing.x + text.x;
      ui::centre_next(width);
      ui::Row row(std::max(spinner, text.y));
      row.next(ImVec2(spinner, spinner));
      ui::spinner();
      row.next(text);
      ui::label(kWaiting, weak);
    }
    ui::space(6);
    centred_link("Didn't open? Open the page again", sign_in.verification_uri);
  } else {
    centred_spinner();  // the job is still asking the service for a code
  }
  ui::space(12);
  // The job notices at its next poll and ends without touching anything.
  if (centred_button(ui::plain_button("Cancel"))) state.sign_in.reset();
}

// A token is present but its account is not known, and the last look-up failed: the user may
// ask again at once rather than wait for the next try, or sign out and start afresh.
void account_recovery(AppState& state, App& app) {
  ui::space(10);
  // Disabled while a look-up is already on its way.
  if (centred_button(ui::plain_button("Try again"), state.account_lookups_pending == 0)) {
    enqueue_account_lookup(state, app.jobs);
  }
  ui::space(6);
  const ButtonSpec sign_out =
      ui::frameless_button("Sign out", text_style::coloured(colours().link, text_style::small()));
  if (centred_button(sign_out)) disconnect(app, state);
}

}  // namespace

void finish_token_store(App& app) {
  if (!app.storing_token) return;
  auto& stored = app.storing_token->stored;
  if (stored.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  const bool done = stored.get();
  app.storing_token.reset();
  // A token that could not be stored stays in the field, to be tried again.
  if (done) app.token_input.clear();
}

void show_sign_in(AppState& state, App& app) {
  const std::string host = host_of_url(state.config.base_url);

  lockup(app);
  centred_label("Your Football Manager career, live.", text_style::weak(text_style::sized(15)));
  ui::space(28);
  if (!state.sign_in) {
    idle_layout(state, app, host);
  } else {
    code_layout(state, host);
  }
  // Signed in, the account on its way (at first, or asked again after a failure); or a pasted
  // token on its way into the store.
  const bool awaiting_account = state.token && !state.account;
  if ((awaiting_account && (!state.error || state.account_lookups_pending > 0)) ||
      app.storing_token) {
    ui::space(8);
    centred_spinner();
  }
  if (state.error) {
    ui::space(8);
    ui::centre_next(ui::text_size(*state.error).x);
    ui::colored_label(colours().error_red, *state.error);
    if (awaiting_account && !state.sign_in) account_recovery(state, app);
  }
  ui::space(30);
  centred_label(
      "The app never sees your password. Your save files stay on your computer. Only a few small "
      "pieces are sent, read and discarded.",
      text_style::weak(text_style::small()));
}
