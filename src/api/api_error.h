#pragma once
// The ways a request to the service can fail, each with the text the user is shown.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  // A proxy between the computer and the service answered 407: it wants a sign-in of its own.
  ProxySignIn,
};

struct ApiError {
  ApiErrorKind kind = ApiErrorKind::Network;
  std::uint64_t seconds = 0;  // RateLimited: how long the service asks us to wait
  std::string text;           // Server, Network, File: what went wrong
  // The HTTP status the service answered with (401, 429, 503…); 0 when no answer came (the
  // network, a file) or the answer's status is not what failed (a reply that is not JSON).
  int http_status = 0;
  // What the service's Retry-After asked for (seconds) with a 429 or 503 answer that is not a
  // RateLimited error (which keeps it in `seconds`); absent when it named none.
  std::optional<std::uint64_t> retry_after = std::nullopt;

  static ApiError not_signed_in() { return {ApiErrorKind::NotSignedIn, 0, {}}; }
  static ApiError email_not_verified() { return {ApiErrorKind::EmailNotVerified, 0, {}}; }
  static ApiError rate_limited(std::uint64_t s) { return {ApiErrorKind::RateLimited, s, {}}; }
  static ApiError unsupported_save() { return {ApiErrorKind::UnsupportedSave, 0, {}}; }
  static ApiError server(std::string t) { return {ApiErrorKind::Server, 0, std::move(t)}; }
  static ApiError network(std::string t) { return {ApiErrorKind::Network, 0, std::move(t)}; }
  static ApiError file(std::string t) { return {ApiErrorKind::File, 0, std::move(t)}; }
  static ApiError proxy_sign_in() { return {ApiErrorKind::ProxySignIn, 0, {}, 407}; }

  bool operator==(const ApiError&) const = default;
};

// The error, as the answer of a service that replied with this status.
ApiError with_http_status(ApiError error, int status);

// The kind's name as cache.json keeps it ("UnsupportedSave"); absent for a name not known here.
std::string_view api_error_kind_name(ApiErrorKind kind);
std::optional<ApiErrorKind> api_error_kind_from_name(std::string_view name);

// True for failures that say something about the save file itself (damaged, unsupported,
// unreadable): asking again about the same version cannot help.
bool is_about_the_file(ApiErrorKind kind);

// The same, judged from a display text as an older cache.json recorded it, without its kind.
bool is_about_the_file(std::string_view display_text);

// True for failures that may pass by themselves: the network (a time-out included), a proxy
// that wants a sign-in (its owner may lift that), a service that is down (a status of 500 or
// more) or busy (429). Asking again later can help.
bool may_pass(const ApiError& error);

// How long the service asked to be left alone with this answer: a RateLimited error's seconds,
// or the Retry-After that came with a 429 or a 503; absent when it asked nothing.
std::optional<std::chrono::seconds> announced_wait(const ApiError& error);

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
