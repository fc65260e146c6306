// Any "/api/v1/me" reply: what the top bar and the settings show of it never fails, holds only
// what the reply said, and warns about the email only on an explicit false.
#include "api/account.h"
#include "api/json_read.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply =
      fuzz::reply_json(std::string_view(reinterpret_cast<const char*>(data), size));
  const AccountFacts facts = account_facts(reply);
  fuzz::require(facts.username == json_read::text(reply, "username").value_or(""),
                "the name is the reply's text or nothing");
  fuzz::require(facts.profile_url == json_read::text(reply, "profile_url").value_or(""),
                "the profile is the reply's text or nothing");
  const bool said_false = reply.is_object() && reply.contains("email_verified") &&
                          reply["email_verified"] == nlohmann::json(false);
  fuzz::require(facts.email_unverified == said_false, "the warning needs an explicit false");
  return 0;
}
