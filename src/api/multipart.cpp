/*
 * Builds a multipart/form-data body in a single string. Each part opens with "--" and the boundary
 * on its own line, then its headers, a blank line and its content followed by CRLF. finish appends
 * the closing "--boundary--" line and moves the string out, so it comes after every part. A file
 * part can be written in one call, or opened with begin_file_part, filled by the caller through
 * bytes() and closed with end_file_part.
 */
#include "api/multipart.h"

#include <chrono>

void MultipartBody::add_text_part(std::string_view name, std::string_view value) {
  body_.append("--").append(boundary_).append("\r\n");
  body_.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n");
  body_.append("\r\n");
  // The CRLF after the value is the line break that must come before the next boundary line.
  body_.append(value).append("\r\n");
}

void MultipartBody::begin_file_part(std::string_view name, std::string_view file_name) {
  body_.append("--").append(boundary_).append("\r\n");
  body_.append("Content-Disposition: form-data; name=\"")
      .append(name)
      .append("\"; filename=\"")
      .append(file_name)
      .append("\"\r\n");
  // Every file part is labelled application/octet-stream, whatever its name.
  body_.append("Content-Type: application/octet-stream\r\n");
  body_.append("\r\n");
}

void MultipartBody::end_file_part() {
  body_.append("\r\n");
}

void MultipartBody::add_file_part(std::string_view name, std::string_view file_name,
                                  std::string_view bytes) {
  begin_file_part(name, file_name);
  body_.append(bytes);
  end_file_part();
}

std::string MultipartBody::finish() {
  body_.append("--").append(boundary_).append("--\r\n");
  // The body is moved out, so the object's body is no longer meaningful and it should not be used
  // to build another body.
  return std::move(body_);
}

std::string make_boundary() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock reading before 1970 gives 0 rather than a minus sign in the boundary.
  const long long ns = since_epoch.count() < 0 ? 0 : since_epoch.count();
  return "----kestrow" + std::to_string(ns);
}
