// The banner under the top bar while a newer release is offered: one row naming the version, then
// the action or its progress or outcome, by the stage of the offer.

#include <imgui.h>

#include <variant>

#include "app/screens.h"
#include "app/widgets.h"
#include "update/start_update.h"

namespace {

// Lays out one row from the left, every item centred on the height of a button.
class Row {
 public:
  Row() : start_(ImGui::GetCursorScreenPos()), x_(start_.x), height_(ImGui::GetFrameHeight()) {}
  ~Row() {
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(0, height_));
  }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // Moves the cursor to where an item of this size goes next.
  void place(ImVec2 size) {
    ImGui::SetCursorScreenPos(ImVec2(x_, start_.y + (height_ - size.y) / 2));
    x_ += size.x + ImGui::GetStyle().ItemSpacing.x;
  }

 private:
  ImVec2 start_;
  float x_;
  float height_;
};

void label(Row& row, std::string_view text, const TextStyle& style) {
  row.place(ui::text_size(text, style));
  ui::label(text, style);
}

bool button(Row& row, const ButtonSpec& described) {
  row.place(ui::button_size(described));
  return ui::add_button(described);
}

}  // namespace

void show_update_banner(AppState& state, App& app, const UpdateInfo& update) {
  const auto act = [&] {
    start_update(state, state.config.base_url, app.state, app.ui,
                 [&app](InstallerJob job) { app.background.start_installer(std::move(job)); });
  };
  const bool installer = update.download.has_value();

  Row row;
  label(row, "Kestrow " + update.version + " is available", text_style::strong());
  if (std::holds_alternative<update_stage::Idle>(update.stage)) {
    if (button(row, ui::accent_button(installer ? "Update now" : "Download"))) act();
  } else if (std::holds_alternative<update_stage::Downloading>(update.stage)) {
    const float h = ImGui::GetFrameHeight();
    row.place(ImVec2(h, h));
    ui::spinner();
    label(row, "Downloading\u2026", text_style::weak());
  } else if (std::holds_alternative<update_stage::HandedOver>(update.stage)) {
    label(row, installer ? "Follow the installer to finish." : "Opened the download page.",
          text_style::weak());
    if (button(row, ui::frameless_button("Try again", text_style::small()))) act();
  } else if (const auto* failed = std::get_if<update_stage::Failed>(&update.stage)) {
    // The job has opened the release page already; there is nothing more to offer here.
    const TextStyle amber = text_style::coloured(colours().warn_amber);
    row.place(ui::text_size(failed->message, amber));
    ui::amber_label(failed->message);
  }
}
