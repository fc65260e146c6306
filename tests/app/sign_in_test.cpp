// The sign-in screen, in real frames of the frame update.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "api/base_url.h"
#include "api/token_store.h"
#include "app/ui_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using nlohmann::json;

constexpr const char* kBaseUrl = "http://127.0.0.1:9";
// This is the label of the idle screen's main button. Tests look the button up by it, so it must
// match the drawn text exactly.
constexpr const char* kSignIn = "Sign in with 127.0.0.1:9";

// Members are constructed in declaration order, so `home` exists before the harness is built and
// is destroyed after it.
struct SignInScreen {
  TempHome home;
  UiHarness h;

  explicit SignInScreen(std::string base_url = kBaseUrl) {
    h.locked_state().config.base_url = std::move(base_url);
  }

  std::vector<Job> jobs_sent() {
    std::vector<Job> jobs;
    while (auto job = h.jobs().try_receive())
      jobs.push_back(*job);
    return jobs;
  }
  // Searches only the items of the last drawn frame, so a change to the state shows here only
  // after a frame.
  bool shows(std::string_view text) { return h.probe().find(text) != nullptr; }
};

// Three states in turn: no token gives an enabled button and no spinner. A token with no account
// yet gives a disabled button and one spinner. An error on top of that removes the spinner and
// shows the error in red.
TEST(SignInScreen, WhileATokenWaitsForItsAccountTheButtonIsDisabledAndASpinnerShows) {
  SignInScreen s;
  s.h.settle();
  const DrawnItem* button = s.h.probe().find(kSignIn, ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
  EXPECT_EQ(button->colour, colours().strong_text);
  EXPECT_TRUE(s.h.probe().all_of(ItemKind::Spinner).empty());

  // Only the token is set, with no account, and that alone puts the screen into waiting.
  s.h.locked_state().token = "tok";
  s.h.frame();
  button = s.h.probe().find(kSignIn, ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->enabled);
  const auto spinners = s.h.probe().all_of(ItemKind::Spinner);
  ASSERT_EQ(spinners.size(), 1u);
  // y grows downward in the toolkit's coordinates, so a larger min.y than the button's max.y
  // places the spinner below the button.
  EXPECT_GT(spinners[0]->min.y, button->max.y);
  EXPECT_EQ(spinners[0]->root, "central");

  // An error stops the wait.
  s.h.locked_state().error = "You were signed out. Sign in again.";
  // The error is set while the token is still present, so it is the error, not the token going
  // away, that stops the spinner.
  s.h.frame();
  EXPECT_TRUE(s.h.probe().all_of(ItemKind::Spinner).empty());
  const DrawnItem* error = s.h.probe().find("You were signed out. Sign in again.");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, colours().error_red);
}

// Each text's midpoint must lie within 1 of x = 490. For example, an item spanning 400 to 580 has
// midpoint (400 + 580) / 2 = 490.
TEST(SignInScreen, ItemsAreCentredAndTheLinksPointAtTheSite) {
  SignInScreen s;
  s.h.settle();
  for (const char* text : {"Your Football Manager career, live.",
                           "Connect the app to your 127.0.0.1:9 account. You only do this once.",
                           kSignIn, "Use a token instead"}) {
    const DrawnItem* item = s.h.probe().find(text);
    ASSERT_NE(item, nullptr) << text;
    EXPECT_NEAR((item->min.x + item->max.x) / 2, 490, 1) << text;
  }
  const DrawnItem* tagline = s.h.probe().find("Your Football Manager career, live.");
  EXPECT_EQ(tagline->colour, colours().weak_text);
  // The tagline's drawn height is checked exactly, not only its colour.
  EXPECT_FLOAT_EQ(tagline->max.y - tagline->min.y, 15);
  const DrawnItem* link =
      s.h.probe().find("No account yet? Create one on 127.0.0.1:9/register", ItemKind::Hyperlink);
  ASSERT_NE(link, nullptr);
  // The link's target is the base URL with "/register" appended, while its visible text drops the
  // scheme.
  EXPECT_EQ(link->link, "http://127.0.0.1:9/register");
  // The lockup's box: the logo at its left edge, the box centred.
  const DrawnItem* logo = nullptr;
  // Items with "logo" text can also be drawn under roots other than "central". Only the central
  // one counts, and if there are several, the last one found is kept.
  for (const DrawnItem* item : s.h.probe().find_all("logo")) {
    if (item->root == "central") logo = item;
  }
  ASSERT_NE(logo, nullptr);
  // If the lockup box is centred on 490 and the logo sits at its left edge at 360, the box spans
  // 360 to 620, which makes it 260 wide.
  EXPECT_NEAR(logo->min.x, 490 - 130, 1);
  EXPECT_FLOAT_EQ(logo->max.y - logo->min.y, 56);
}

TEST(SignInScreen, TheTokenFormOpensAndClosesWithItsToggle) {
  SignInScreen s;
  s.h.settle();
  EXPECT_FALSE(s.shows("Paste your token"));
  EXPECT_EQ(s.h.probe().find("token", ItemKind::TextField), nullptr);
  // Opening the form sets the app's show_token_input flag. The field and its help text appear only
  // in the frame after the click.
  ASSERT_TRUE(s.h.click("Use a token instead"));
  s.h.frame();
  EXPECT_TRUE(s.h.app().show_token_input);
  const DrawnItem* field = s.h.probe().find("token", ItemKind::TextField);
  ASSERT_NE(field, nullptr);
  // The token field has a fixed width of 320 (tolerance 0.5), whatever the window's content.
  EXPECT_NEAR(field->max.x - field->min.x, 320, 0.5);
  EXPECT_TRUE(s.shows("Create a token on your 127.0.0.1:9 Dashboard and paste it here."));
  ASSERT_TRUE(s.h.click("Hide token sign-in"));
  s.h.frame();
  EXPECT_EQ(s.h.probe().find("token", ItemKind::TextField), nullptr);
}

TEST(SignInScreen, ConnectStaysDisabledForABlankToken) {
  SignInScreen s;
  s.h.app().show_token_input = true;
  s.h.settle();
  // The text holds only spaces and a tab. Once trimmed it is empty, so it counts as blank.
  ASSERT_TRUE(s.h.type_into("token", "  \t "));
  const DrawnItem* connect = s.h.probe().find("Connect", ItemKind::Button);
  ASSERT_NE(connect, nullptr);
  EXPECT_FALSE(connect->enabled);
  // The click's result is not asserted, since the button is disabled. What matters is that no
  // store was started and no job was queued.
  s.h.click("Connect");
  EXPECT_FALSE(s.h.app().storing_token.has_value());
  EXPECT_TRUE(s.jobs_sent().empty());
}

TEST(SignInScreen, AFailedTokenStoreSaysWhyAndKeepsTheText) {
  SignInScreen s;
  // The store service returns an empty optional on success and a reason on failure. This one
  // always fails with the given reason.
  s.h.app().services.store_token = [](const std::string&) {
    return std::optional<std::string>("keychain unavailable");
  };
  s.h.app().show_token_input = true;
  s.h.settle();
  ASSERT_TRUE(s.h.type_into("token", "tok-1"));
  ASSERT_TRUE(s.h.click("Connect"));
  // The store answers off the frame thread and asks for a repaint. Waiting for that repaint first
  // makes the next frame the one that applies the answer.
  ASSERT_TRUE(s.h.ui().wait_for_repaints(1));
  s.h.frame();
  EXPECT_EQ(s.h.locked_state().error, "Couldn't store the token: keychain unavailable");
  EXPECT_FALSE(s.h.locked_state().token.has_value());
  // The typed text is kept after a failure, so the user can press Connect again without pasting.
  EXPECT_EQ(s.h.app().token_input, "tok-1");
  EXPECT_TRUE(s.jobs_sent().empty());
  // A second frame is needed to draw the error that the previous frame put into the state.
  s.h.frame();
  const DrawnItem* error = s.h.probe().find("Couldn't store the token: keychain unavailable");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, colours().error_red);
}

TEST(SignInScreen, TheTokenIsMaskedUntilTheUserAsksToSeeIt) {
  SignInScreen s;
  s.h.app().show_token_input = true;
  s.h.settle();
  ASSERT_TRUE(s.h.type_into("token", "tok-1"));
  s.h.frame();
  // The harness reports a masked field through `checked`. The masked state is checked = true.
  const DrawnItem* field = s.h.probe().find("token", ItemKind::TextField);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->checked) << "the token shows";
  ASSERT_TRUE(s.h.click("Show"));
  s.h.frame();
  EXPECT_FALSE(s.h.probe().find("token", ItemKind::TextField)->checked);
  ASSERT_TRUE(s.h.click("Hide"));
  s.h.frame();
  EXPECT_TRUE(s.h.probe().find("token", ItemKind::TextField)->checked);
  // Switching between Show and Hide changes only the masking and leaves the text as it was.
  EXPECT_EQ(s.h.app().token_input, "tok-1");
}

// A pasted token goes into a request's header and the credential store as it is: what is not 1 to
// 4,096 printable ASCII characters (surrounding spaces aside) is refused, and nothing is stored or
// sent.
TEST(SignInScreen, APastedTokenThatCouldNotBeSentAsItIsIsRefused) {
  // Each value breaks one rule: a CR LF pair, a space inside the token, 4,097 characters (one over
  // the limit) and a non-ASCII letter. Every case builds a fresh screen, so nothing carries over
  // between cases.
  for (const std::string& pasted : std::vector<std::string>{"tok\r\nX-Injected: 1", "tok en",
                                                            std::string(4097, 't'), "t\u00F6ken"}) {
    SignInScreen s;
    int stored = 0;
    s.h.app().services.store_token = [&stored](const std::string&) {
      ++stored;
      return std::optional<std::string>();
    };
    s.h.app().show_token_input = true;
    s.h.settle();
    s.h.app().token_input = pasted;  // as a paste leaves it
    // This frame lets the screen take in the new text before Connect is clicked.
    s.h.frame();
    ASSERT_TRUE(s.h.click("Connect"));
    s.h.frame();
    EXPECT_EQ(s.h.locked_state().error,
              "That token can't be used. Copy it again from the Dashboard, without anything "
              "around it.");
    EXPECT_FALSE(s.h.app().storing_token.has_value());
    // The counter shows that the store service was never called, not merely that it returned no
    // error.
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(s.h.locked_state().token.has_value());
    EXPECT_TRUE(s.jobs_sent().empty());
  }
}

// These store a real token in the test session's credential store.
TEST(KeyringSignInScreen, APastedTokenIsStoredAndSentWithoutItsSpaces) {
  SignInScreen s;
  delete_token();
  s.h.app().show_token_input = true;
  s.h.settle();
  ASSERT_TRUE(s.h.type_into("token", " tok-123 "));
  const DrawnItem* connect = s.h.probe().find("Connect", ItemKind::Button);
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->enabled);
  ASSERT_TRUE(s.h.click("Connect"));
  // The store answers on its own thread; the frame after its answer applies it.
  ASSERT_TRUE(s.h.ui().wait_for_repaints(1));
  s.h.frame();
  EXPECT_EQ(load_token(), "tok-123");
  EXPECT_EQ(s.h.locked_state().token, "tok-123");
  EXPECT_FALSE(s.h.locked_state().error.has_value());
  EXPECT_EQ(s.h.app().token_input, "");
  const auto jobs = s.jobs_sent();
  // The order matters: Configure hands the sync job the base URL and the new token before
  // RefreshAccount asks for the account with it.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], Job(job::Configure{kBaseUrl, "tok-123"}));
  EXPECT_EQ(jobs[1], Job(job::RefreshAccount{}));
  // Now waiting for the account.
  s.h.frame();
  EXPECT_FALSE(s.h.probe().find(kSignIn, ItemKind::Button)->enabled);
  EXPECT_EQ(s.h.probe().all_of(ItemKind::Spinner).size(), 1u);
  delete_token();
}

TEST(SignInScreen, SignInClearsAnEarlierErrorAndStartsTheJob) {
  SignInScreen s;
  s.h.locked_state().error = "The sign-in expired.";
  s.h.settle();
  ASSERT_TRUE(s.shows("The sign-in expired."));
  // The click clears the earlier error and sets the pending sign-in at once, before any frame. The
  // pending sign-in has an empty code and page.
  ASSERT_TRUE(s.h.click(kSignIn));
  EXPECT_FALSE(s.h.locked_state().error.has_value());
  EXPECT_EQ(s.h.locked_state().sign_in, (PendingSignIn{"", "", true}));
  // Exactly one sign-in job is started. It carries the configured base URL and the app's state.
  ASSERT_EQ(s.h.sign_in_jobs().size(), 1u);
  EXPECT_EQ(s.h.sign_in_jobs()[0].base_url, kBaseUrl);
  EXPECT_EQ(s.h.sign_in_jobs()[0].state, s.h.app().state);
  s.h.frame();
  EXPECT_FALSE(s.shows("The sign-in expired."));
  // Waiting for the code: a spinner and "Cancel", nothing opened yet.
  EXPECT_TRUE(s.shows("Confirm in your browser"));
  EXPECT_TRUE(s.shows("Cancel"));
  EXPECT_EQ(s.h.probe().all_of(ItemKind::Spinner).size(), 1u);
  EXPECT_FALSE(s.shows(kSignIn));
  // Nothing has been opened yet, because the page opens only once a code has arrived.
  EXPECT_TRUE(s.h.ui().opened_urls().empty());
}

TEST(SignInScreen, TheCodeShowsWithALinkToItsPageAndNoFrameOpensIt) {
  SignInScreen s;
  s.h.locked_state().sign_in = PendingSignIn{"ABCD-1234", "http://127.0.0.1:9/device?c=1", false};
  // Ten frames are drawn with a code present, and none of them may open the page.
  for (int i = 0; i < 10; ++i)
    s.h.frame();
  // The sign-in job opens the page, whether the window is drawn or not.
  EXPECT_TRUE(s.h.ui().opened_urls().empty());
  const DrawnItem* code = s.h.probe().find("ABCD-1234");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->colour, colours().strong_text);
  EXPECT_FLOAT_EQ(code->max.y - code->min.y, 28);
  EXPECT_TRUE(
      s.shows("We opened 127.0.0.1:9. Log in if asked, check that it shows this code, "
              "and click Allow."));
  const DrawnItem* waiting = s.h.probe().find("Waiting for you to click Allow\u2026");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->colour, colours().weak_text);
  const auto spinners = s.h.probe().all_of(ItemKind::Spinner);
  ASSERT_EQ(spinners.size(), 1u);
  // The spinner's vertical centre must be within 0.5 of the waiting text's centre, and the spinner
  // must end left of where the text begins.
  EXPECT_NEAR((spinners[0]->min.y + spinners[0]->max.y) / 2, (waiting->min.y + waiting->max.y) / 2,
              0.5);
  EXPECT_LT(spinners[0]->max.x, waiting->min.x);
  const DrawnItem* again = s.h.probe().find("Didn't open? Open the page again");
  ASSERT_NE(again, nullptr);
  // The "open again" link points at the pending sign-in's page exactly as stored, query string
  // included.
  EXPECT_EQ(again->link, "http://127.0.0.1:9/device?c=1");
}

TEST(SignInScreen, AClickOnTheCodeCopiesIt) {
  SignInScreen s;
  s.h.locked_state().sign_in = PendingSignIn{"ABCD-1234", "http://127.0.0.1:9/device", true};
  s.h.settle();
  ImGui::SetClipboardText("");
  const DrawnItem* code = s.h.probe().find("ABCD-1234");
  ASSERT_NE(code, nullptr);
  // The pointer is placed on the code's midpoint for one frame before the tooltip is looked for.
  s.h.hover(ImVec2((code->min.x + code->max.x) / 2, (code->min.y + code->max.y) / 2));
  s.h.frame();
  EXPECT_NE(s.h.probe().find("Click to copy", ItemKind::Tooltip), nullptr);
  ASSERT_TRUE(s.h.click("ABCD-1234"));
  EXPECT_STREQ(ImGui::GetClipboardText(), "ABCD-1234");
}

TEST(SignInScreen, CancelReturnsToTheIdleLayoutAtOnce) {
  SignInScreen s;
  s.h.locked_state().sign_in = PendingSignIn{"ABCD-1234", "http://127.0.0.1:9/device", true};
  s.h.settle();
  ASSERT_TRUE(s.h.click("Cancel"));
  // Cancel clears the pending sign-in during the click itself, so the next frame is already back
  // on the idle layout.
  EXPECT_FALSE(s.h.locked_state().sign_in.has_value());
  s.h.frame();
  EXPECT_FALSE(s.shows("ABCD-1234"));
  EXPECT_FALSE(s.shows("Confirm in your browser"));
  const DrawnItem* button = s.h.probe().find(kSignIn, ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
  // Cancelling is not an error, so no message is left behind.
  EXPECT_FALSE(s.h.locked_state().error.has_value());
}

// The screen with the real sign-in job against a loopback service that keeps answering "not yet":
// however many frames run while it polls, the page opens once; "Cancel" ends the job quietly.
TEST(SignInScreen, TheRealJobsPageOpensOnceAndCancelEndsIt) {
  TestServer server;
  // The start answer gives a code, a page on this server and a poll interval of 1. Every poll then
  // answers 202, so the job keeps waiting until it is cancelled.
  server.on("POST", "/api/v1/device/start", [&](const RecordedRequest&, httplib::Response& res) {
    res.set_content(json{{"device_code", "dev-1"},
                         {"user_code", "ABCD-1234"},
                         {"verification_uri_complete", server.url() + "/device?code=ABCD-1234"},
                         {"interval", 1}}
                        .dump(),
                    "application/json");
  });
  server.on("POST", "/api/v1/device/poll",
            [](const RecordedRequest&, httplib::Response& res) { res.status = 202; });
  SignInScreen s(server.url());
  std::thread job;
  // The real job runs on a thread the test owns, so the test can join it after Cancel and make
  // sure it has ended.
  s.h.app().services.start_sign_in = [&](BackgroundJobs&, SignInJob sign_in) {
    job = std::thread(run_sign_in_job, std::move(sign_in));
  };
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sign in with " + host_of_url(server.url())));
  // The job's first repaint comes with the code.
  ASSERT_TRUE(s.h.ui().wait_for_repaints(1));
  // Twenty frames are drawn while the job polls, yet exactly one URL may be opened.
  for (int i = 0; i < 20; ++i)
    s.h.frame();
  EXPECT_EQ(s.h.ui().opened_urls(),
            std::vector<std::string>{server.url() + "/device?code=ABCD-1234"});
  EXPECT_TRUE(s.shows("ABCD-1234"));
  ASSERT_TRUE(s.h.click("Cancel"));
  // If the job did not see the cancellation, this join would block.
  job.join();  // ends at its next wake-up
  s.h.frame();
  EXPECT_TRUE(s.shows("Sign in with " + host_of_url(server.url())));
  EXPECT_FALSE(s.h.locked_state().sign_in.has_value());
  EXPECT_FALSE(s.h.locked_state().error.has_value());
  EXPECT_FALSE(s.h.locked_state().token.has_value());
}

// A token is present but the look-up of its account failed (the network was not up yet, say):
// the screen says why and offers to ask again at once, or to sign out.
TEST(SignInScreen, AFailedAccountLookUpOffersTryAgainAndSignOut) {
  SignInScreen s;
  {
    AppState& state = s.h.locked_state();
    state.token = "tok";
    state.error = "Network: Couldn't connect to server";
    // The next automatic try is 30 s away on the test's clock, so any look-up sent during the test
    // comes from the click.
    state.account_retry = Backoff{1, s.h.clock().monotonic() + std::chrono::seconds(30)};
  }
  s.h.settle();
  const DrawnItem* error = s.h.probe().find("Network: Couldn't connect to server");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->colour, colours().error_red);
  // The sign-in button stays disabled because a token is present. There is no spinner because the
  // error ends the wait.
  EXPECT_FALSE(s.h.probe().find(kSignIn, ItemKind::Button)->enabled);
  EXPECT_TRUE(s.h.probe().all_of(ItemKind::Spinner).empty());
  const DrawnItem* again = s.h.probe().find("Try again", ItemKind::Button);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->enabled);
  EXPECT_GT(again->min.y, error->max.y);
  const DrawnItem* sign_out = s.h.probe().find("Sign out", ItemKind::Button);
  ASSERT_NE(sign_out, nullptr);
  EXPECT_EQ(sign_out->colour, colours().link);
  // The order from top to bottom is the error, then "Try again", then "Sign out". "Sign out" is
  // drawn in the link colour and centred on 490.
  EXPECT_GT(sign_out->min.y, again->max.y);
  EXPECT_NEAR((sign_out->min.x + sign_out->max.x) / 2, 490, 1);

  // "Try again" asks at once, without waiting for the next try.
  ASSERT_TRUE(s.h.click("Try again"));
  EXPECT_EQ(s.jobs_sent(), std::vector<Job>{job::RefreshAccount{}});
  EXPECT_EQ(s.h.locked_state().account_lookups_pending, 1);
  // While it is on its way: a spinner, and no second look-up.
  s.h.frame();
  EXPECT_EQ(s.h.probe().all_of(ItemKind::Spinner).size(), 1u);
  EXPECT_FALSE(s.h.probe().find("Try again", ItemKind::Button)->enabled);
  s.h.click("Try again");
  EXPECT_TRUE(s.jobs_sent().empty());
}

// Removes the stored token, so named for the keyring lock.
TEST(KeyringSignInScreen, SignOutRemovesTheTokenAsDisconnectDoes) {
  SignInScreen s;
  // store_token returns no value on success, so this assertion proves the real token is in the
  // store before signing out.
  ASSERT_EQ(store_token("tok"), std::nullopt);
  {
    AppState& state = s.h.locked_state();
    state.token = "tok";
    state.error = "Network: Couldn't connect to server";
    state.account_retry = Backoff{3, s.h.clock().monotonic() + std::chrono::minutes(4)};
  }
  s.h.settle();
  ASSERT_TRUE(s.h.click("Sign out"));
  {
    AppState& state = s.h.locked_state();
    EXPECT_FALSE(state.token);
    EXPECT_FALSE(state.account);
    EXPECT_FALSE(state.error);
    EXPECT_FALSE(state.account_retry) << "nothing is looked up again without a token";
  }
  // Sign-out sends a single Configure with no token, which leaves the sync job with no
  // credentials.
  EXPECT_EQ(s.jobs_sent(), (std::vector<Job>{job::Configure{kBaseUrl, std::nullopt}}));
  // Removing the token from the credential store is an errand. Only once the errands have finished
  // does load_token find nothing.
  s.h.finish_errands();
  EXPECT_EQ(load_token(), std::nullopt);
  // Back to the start: signing in is offered again, and nothing to try again.
  const DrawnItem* button = s.h.probe().find(kSignIn, ItemKind::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
  EXPECT_FALSE(s.shows("Try again"));
  EXPECT_FALSE(s.shows("Sign out"));
}

// The store of a pasted token answers only after the window was hidden, and no frame is drawn
// after: the program is signed in all the same, and the account is asked for.
TEST(KeyringSignInScreen, APasteThatFinishesWithNoFrameDrawnSignsIn) {
  SignInScreen s;
  delete_token();
  auto answer = std::make_shared<std::promise<void>>();
  // A shared_future, unlike a future, can be copied, so the lambda that captures it stays
  // copyable. It blocks the store until the test calls set_value.
  std::shared_future<void> answered = answer->get_future().share();
  s.h.app().services.store_token = [answered](const std::string& token) {
    answered.wait();
    return store_token(token);
  };
  s.h.app().show_token_input = true;
  s.h.settle();
  ASSERT_TRUE(s.h.type_into("token", "tok-hidden"));
  ASSERT_TRUE(s.h.click("Connect"));
  // The repaint count is taken while the store is still held back. A rise after the release shows
  // that the answer asked for a repaint with no frame drawn.
  const int repaints = s.h.ui().repaints();
  answer->set_value();
  // The store runs as an errand. Once the errands are idle, its answer has been applied to the
  // state without any frame.
  s.h.app().errands.wait_until_idle();
  EXPECT_GT(s.h.ui().repaints(), repaints);

  EXPECT_EQ(load_token(), "tok-hidden");
  {
    AppState& state = s.h.locked_state();
    EXPECT_EQ(state.token, "tok-hidden");
    EXPECT_FALSE(state.error);
    // The account look-up is counted as pending as soon as the token is applied, not in a later
    // frame.
    EXPECT_EQ(state.account_lookups_pending, 1);
  }
  EXPECT_EQ(s.jobs_sent(),
            (std::vector<Job>{job::Configure{kBaseUrl, "tok-hidden"}, job::RefreshAccount{}}));
  // A frame of the hidden window empties the field.
  s.h.frame(FrameInput{false, true});
  EXPECT_EQ(s.h.app().token_input, "");
  // That frame also clears storing_token, so the form no longer counts a store as in progress.
  EXPECT_FALSE(s.h.app().storing_token);
  delete_token();
}

}  // namespace
