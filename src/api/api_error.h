#pragma once
// The seven ways a request to the service can fail, each with the text the user is shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ApiErrorKind {
  NotSignedIn,
  EmailNotVerified,
  RateLimited,
  UnsupportedSave,
  Server,
  Network,
  File,
};

struct ApiError {
  ApiErrorKind kind = ApiErrorKind::Network;
  std::uint64_t seconds = 0;  // RateLimited: how long the service asks us to wait
  std::string text;           // Server, Network, File: what went wrong

  static ApiError not_signed_in() { return {ApiErrorKind::NotSignedIn, 0, {}}; }
  static ApiError email_not_verified() { return {ApiErrorKind::EmailNotVerified, 0, {}}; }
  static ApiError rate_limited(std::uint64_t s) { return {ApiErrorKind::RateLimited, s, {}}; }
  static ApiError unsupported_save() { return {ApiErrorKind::UnsupportedSave, 0, {}}; }
  static ApiError server(std::string t) { return {ApiErrorKind::Server, 0, std::move(t)}; }
  static ApiError network(std::string t) { return {ApiErrorKind::Network, 0, std::move(t)}; }
  static ApiError file(std::string t) { return {ApiErrorKind::File, 0, std::move(t)}; }

  bool operator==(const ApiError&) const = default;
};

// True for failures that say something about the save file itself (damaged, unsupported,
// unreadable): asking again about the same version cannot help.
bool is_about_the_file(ApiErrorKind kind);

// The same, judged from a display text as recorded in the cache.
bool is_about_the_file(std::string_view display_text);

// True for failures that may pass by themselves: the network (a time-out included), a service
// that is down (a status of 500 or more) or busy (429). Asking again later can help.
bool may_pass(const ApiError& error);

// The text shown to the user; EmailNotVerified names the site host of the built-in address.
std::string display_text(const ApiError& error);

// The same, with the site host given (for a client on another address).
std::string display_text(const ApiError& error, const std::string& host);

// Error texts that are kept for the user to read (a save's error, the sync message, cache.json)
// are cut to this many characters: a service can send megabytes where one line is shown.
inline constexpr std::size_t kMaxKeptErrorChars = 300;

// The text as it is kept: whole when it has at most kMaxKeptErrorChars characters, otherwise its
// first characters and "\u2026", that many in all. It is cut between two characters, never inside
// one (a stray byte of a broken sequence counts as a character of its own).
std::string kept_error_text(std::string_view text);
