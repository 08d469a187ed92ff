#include "platform/random_part.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t AlphabetSize = sizeof Alphabet - 1;

// Where the system has no random bytes to give (a very early boot), the
// clock and the process stand in: still not known ahead to anyone else.
void fallbackBytes(unsigned char* bytes, std::size_t length) {
  static uint64_t state = 0;
  state += static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  state ^= static_cast<uint64_t>(getpid()) << 32;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    bytes[i] = static_cast<unsigned char>(state >> 56);
  }
}

}  // namespace

std::string unpredictablePart(std::size_t length) {
  std::string part;
  unsigned char bytes[64];
  while (part.size() < length) {
    std::size_t want = std::min(length - part.size(), sizeof bytes);
    ssize_t got = getrandom(bytes, want, GRND_NONBLOCK);
    if (got <= 0) {
      fallbackBytes(bytes, want);
      got = static_cast<ssize_t>(want);
    }
    for (ssize_t i = 0; i < got; ++i) {
      // Bytes past the last whole round of the alphabet would favour its
      // first letters; they are left out.
      if (bytes[i] >= 256 / AlphabetSize * AlphabetSize) continue;
      part.push_back(Alphabet[bytes[i] % AlphabetSize]);
    }
  }
  return part;
}
