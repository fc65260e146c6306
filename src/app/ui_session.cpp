/*
 * Keeps the session in the toolkit IO's UserData. colours() falls back to the standard palette
 * without one, and session() requires install_session first.
 */
#include "app/ui_session.h"

#include <imgui.h>

void install_session(UiSession& session) {
  ImGui::GetIO().UserData = &session;
}

const Palette& colours() {
  if (ImGui::GetCurrentContext() == nullptr || ImGui::GetIO().UserData == nullptr) {
    return kStandardPalette;
  }
  return *session().palette;
}

UiSession& session() {
  return *static_cast<UiSession*>(ImGui::GetIO().UserData);
}
