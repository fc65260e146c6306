#pragma once
// What the program shows of the account that "/api/v1/me" describes.

#include <string>

#include <nlohmann/json.hpp>

struct AccountFacts {
  std::string username;           // empty when the reply has none
  std::string profile_url;        // empty when the reply has none
  bool email_unverified = false;  // only an explicit false of "email_verified" warns
};

AccountFacts account_facts(const nlohmann::json& account);
