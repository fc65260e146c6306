#include "app/ui_session.h"

#include <imgui.h>

void install_session(UiSession& session) {
  ImGui::GetIO().UserData = &session;
}

UiSession& session() {
  return *static_cast<UiSession*>(ImGui::GetIO().UserData);
}
