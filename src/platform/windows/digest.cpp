// SHA-256 through the system's cryptography primitives (CNG).

#include "platform/digest.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>

#include <algorithm>

namespace platform {
namespace {

// The digest, or false when the system could not compute it.
bool sha256(std::string_view bytes, unsigned char (&digest)[32]) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) {
    return false;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  // The call takes a 32-bit length, so longer input goes in pieces.
  while (done && !bytes.empty()) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    done = ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece,
                            0) >= 0;
    bytes.remove_prefix(piece);
  }
  done = done && ::BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
  if (hash != nullptr) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  return done;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[32] = {};
  if (!sha256(bytes, digest)) return {};  // matches no announced digest
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof digest);
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

}  // namespace platform
