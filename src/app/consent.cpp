// The consent screen: what a sync sends and what the service keeps, asked once before the first.

#include "api/base_url.h"
#include "app/screens.h"
#include "app/widgets.h"

namespace {

// Long texts wrap at this width, which is also the widest the window grows.
constexpr float kTextWidth = 460;

// Wrapping every text at kTextWidth keeps the window from growing wider than that.
void text(const std::string& words, const TextStyle& style = {}) {
  ui::label_wrapped(words, style, kTextWidth);
}

}  // namespace

// Called every frame, it returns None until one of the two buttons is clicked in that frame.
ConsentAnswer show_consent(const Config& config) {
  // The host is taken from the configured base URL, so the texts name the server the data actually
  // goes to.
  const std::string host = host_of_url(config.base_url);
  ConsentAnswer answer = ConsentAnswer::None;

  text("Before your first sync", text_style::strong(text_style::sized(18)));
  ui::space(8);
  text("Kestrow reads a few small parts of each save (usually under 2 MB) and sends them to " +
       host +
       ". The server reads them and throws them away. Your save file never leaves your "
       "computer.");
  ui::space(8);
  // The list of what is kept appears only when personal sync is on, and the community part only
  // when anonymous contribution is on; the "never stored" line always shows.
  if (config.sync_personal) {
    text("Kept on your account:", text_style::strong());
    text("• club, in-game date, game version, hours played");
    text("• trophies, managerial stats (matches, results, transfers)");
    text("• selected nations, squad size, database info, club colours");
    ui::space(4);
    text("Your profile is private unless you make it public on the site.", text_style::weak());
  }
  if (config.contribute_anonymous) {
    ui::space(4);
    text("Community stats (anonymous):", text_style::strong());
    text("• version, nations, club, counts: nothing that identifies you");
  }
  ui::space(4);
  text("Never stored: your manager's name, birth date or the save's file name.",
       text_style::coloured(colours().ok_green));
  ui::space(4);
  text("You can export or delete everything from Settings on " + host + ".", text_style::weak());
  ui::space(12);

  const ButtonSpec ok = ui::accent_button("OK, sync");
  const ButtonSpec not_now = ui::plain_button("Not now");
  const std::string policy = "Privacy policy";
  // The two buttons and the link are laid out side by side on one row of frame height.
  ui::Row row(ImGui::GetFrameHeight());
  row.next(ui::button_size(ok));
  if (ui::add_button(ok)) answer = ConsentAnswer::Accept;
  row.next(ui::button_size(not_now));
  if (ui::add_button(not_now)) answer = ConsentAnswer::Decline;
  row.next(ui::text_size(policy));
  // The link goes to the base URL with "/privacy" appended.
  ui::hyperlink(policy, config.base_url + "/privacy");
  return answer;
}
