/*
 * Names, sorts and words ApiError values. Kind names map by enum position to the texts that
 * cache.json keeps, so kKindNames must follow the enum's order. display_text gives the user's
 * wording, and the text form of is_about_the_file matches that wording as older records hold it.
 */
#include "api/api_error.h"

#include "api/base_url.h"
#include "text/cut_text.h"

namespace {

// One name per enum value, in declaration order; a new kind needs its name at the same position.
constexpr std::string_view kKindNames[] = {
    "NotSignedIn", "EmailNotVerified", "RateLimited", "UnsupportedSave",
    "Server",      "Network",          "File",        "ProxySignIn"};

}  // namespace

ApiError with_http_status(ApiError error, int status) {
  error.http_status = status;
  return error;
}

std::string_view api_error_kind_name(ApiErrorKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the enum, made by a cast, reads as "Server".
  return index < std::size(kKindNames) ? kKindNames[index] : std::string_view("Server");
}

std::optional<ApiErrorKind> api_error_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (kKindNames[i] == name) return static_cast<ApiErrorKind>(i);
  }
  return std::nullopt;
}

bool is_about_the_file(ApiErrorKind kind) {
  return kind == ApiErrorKind::UnsupportedSave || kind == ApiErrorKind::File;
}

bool is_about_the_file(std::string_view text) {
  // This compares against the current wording, so changing the UnsupportedSave text changes which
  // older records match.
  return text == display_text(ApiError::unsupported_save(), "") || text.starts_with("File: ");
}

bool may_pass(const ApiError& error) {
  switch (error.kind) {
    case ApiErrorKind::Network:
    case ApiErrorKind::RateLimited:
    case ApiErrorKind::ProxySignIn:
      return true;
    case ApiErrorKind::Server:
      // A Server error counts only with a 5xx or a 429; a 404, or a non-JSON 200 with status 0,
      // does not.
      return error.http_status >= 500 || error.http_status == 429;
    default:
      return false;
  }
}

std::optional<std::chrono::seconds> announced_wait(const ApiError& error) {
  // RateLimited wins over retry_after. Its seconds may be 0, which gives a zero wait rather than
  // none.
  if (error.kind == ApiErrorKind::RateLimited) return std::chrono::seconds(error.seconds);
  if (error.retry_after) return std::chrono::seconds(*error.retry_after);
  return std::nullopt;
}

std::string display_text(const ApiError& error) {
  return display_text(error, site_host());
}

std::string display_text(const ApiError& error, const std::string& host) {
  switch (error.kind) {
    case ApiErrorKind::NotSignedIn:
      return "Not signed in any more. Sign in again";
    case ApiErrorKind::EmailNotVerified:
      return "Verify your email on " + host + " first";
    case ApiErrorKind::RateLimited:
      return "Too many requests, retrying in " + std::to_string(error.seconds) + "s";
    case ApiErrorKind::UnsupportedSave:
      return "Unsupported or damaged save";
    case ApiErrorKind::Server:
      return "Server: " + error.text;
    case ApiErrorKind::Network:
      return "Network: " + error.text;
    case ApiErrorKind::File:
      return "File: " + error.text;
    case ApiErrorKind::ProxySignIn:
      return "The network's proxy asks for a sign-in that Kestrow cannot give";
  }
  // Reached only for a kind value outside the enum.
  return "Server: " + error.text;
}

std::string kept_error_text(std::string_view text) {
  return cut_text(text, kMaxKeptErrorChars);
}
