#pragma once
// A multipart/form-data body, written byte for byte as the service expects it.

#include <cstdint>
#include <string>
#include <string_view>

class MultipartBody {
 public:
  explicit MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

  const std::string& boundary() const { return boundary_; }
  std::string content_type() const { return "multipart/form-data; boundary=" + boundary_; }

  void add_text_part(std::string_view name, std::string_view value);
  void add_file_part(std::string_view name, std::string_view file_name, std::string_view bytes);
  // The head of a file part; the caller appends exactly the file's bytes to `bytes()` and then
  // calls end_file_part. Lets large pieces be read straight into the body.
  void begin_file_part(std::string_view name, std::string_view file_name);
  void end_file_part();
  // Appends the closing line and hands the body over.
  std::string finish();

  std::string& bytes() { return body_; }

 private:
  std::string boundary_;
  std::string body_;
};

// "----kestrow" followed by the time as decimal nanoseconds since 1970 (0 before it).
std::string make_boundary();
