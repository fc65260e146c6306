#include "api/api_error.h"

#include "api/base_url.h"
#include "text/cut_text.h"

bool is_about_the_file(ApiErrorKind kind) {
  return kind == ApiErrorKind::UnsupportedSave || kind == ApiErrorKind::File;
}

bool is_about_the_file(std::string_view text) {
  return text == display_text(ApiError::unsupported_save(), "") || text.starts_with("File: ");
}

bool may_pass(const ApiError& error) {
  switch (error.kind) {
    case ApiErrorKind::Network:
    case ApiErrorKind::RateLimited:
      return true;
    case ApiErrorKind::Server: {
      // A status the service answered with reads "HTTP " and its three digits.
      const std::string_view text = error.text;
      if (!text.starts_with("HTTP ") || text.size() < 8) return false;
      int status = 0;
      for (const char c : text.substr(5, 3)) {
        if (c < '0' || c > '9') return false;
        status = status * 10 + (c - '0');
      }
      if (text.size() > 8 && text[8] != ' ') return false;
      return status >= 500 || status == 429;
    }
    default:
      return false;
  }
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
  }
  return "Server: " + error.text;
}

std::string kept_error_text(std::string_view text) {
  return cut_text(text, kMaxKeptErrorChars);
}
