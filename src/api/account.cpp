/*
 * Turns an account reply into the facts the program shows, with any absent text left empty.
 */
#include "api/account.h"

#include "api/json_read.h"

AccountFacts account_facts(const nlohmann::json& account) {
  AccountFacts facts;
  facts.username = json_read::text(account, "username").value_or("");
  facts.profile_url = json_read::text(account, "profile_url").value_or("");
  const nlohmann::json* verified = json_read::member(account, "email_verified");
  // A string "false" or a null does not count as false.
  facts.email_unverified = verified != nullptr && verified->is_boolean() && !verified->get<bool>();
  return facts;
}
