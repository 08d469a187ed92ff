#include "fuzz/fuzz_input.h"

#include "screen/keyboard.h"

namespace {

constexpr uint8_t AnyCode = 0xFF;
constexpr uint8_t FirstNamed = 0xE5;

// Special keys, so that a random byte meets them often enough to matter.
// Keys added later go in front, so that each byte of a seed keeps the key it
// was written for.
constexpr uint16_t NamedKeys[] = {
    kbCtrlHome, kbCtrlEnd, kbAltW, kbF1,   kbF2,    kbF3,   kbF4,        kbF5,    kbF6,
    kbF7,       kbF8,      kbF10,  kbHome, kbUp,    kbPgUp, kbLeft,      kbRight, kbEnd,
    kbDown,     kbPgDn,    kbIns,  kbDel,  kbEnter, kbEsc,  kbBackspace, kbTab,
};
constexpr int NamedCount = sizeof NamedKeys / sizeof NamedKeys[0];
// The 23 bytes E8h to FEh each need a name, since takeKey indexes the table without a check.
static_assert(NamedCount == AnyCode - FirstNamed);

}  // namespace

bool inputLeft(const FuzzInput& in) {
  return in.at < in.size;
}

uint8_t takeByte(FuzzInput& in) {
  return inputLeft(in) ? in.data[in.at++] : 0;
}

int takeInRange(FuzzInput& in, int low, int high) {
  return low + takeByte(in) % (high - low + 1);
}

std::string takeText(FuzzInput& in, std::size_t count) {
  std::size_t n = in.size - in.at < count ? in.size - in.at : count;
  std::string text(reinterpret_cast<const char*>(in.data + in.at), n);
  in.at += n;
  return text;
}

std::string takeRest(FuzzInput& in) {
  return takeText(in, in.size - in.at);
}

void takeMargins(FuzzInput& in, int& left, int& right) {
  // The width comes first because it limits left: width 80 leaves only column 1, width 2 allows up
  // to 79.
  int width = takeInRange(in, 2, 80);
  left = takeInRange(in, 1, 81 - width);
  right = left + width - 1;
}

uint16_t takeKey(FuzzInput& in) {
  uint8_t b = takeByte(in);
  if (b == AnyCode) {
    uint16_t high = takeByte(in);
    // high is read in its own statement because operands of | have no fixed order; FFh 01h 02h
    // gives 0102h.
    return static_cast<uint16_t>(high << 8 | takeByte(in));
  }
  if (b >= FirstNamed) return NamedKeys[b - FirstNamed];
  return b;
}

std::vector<uint16_t> takeKeys(FuzzInput& in) {
  std::vector<uint16_t> keys;
  while (inputLeft(in)) keys.push_back(takeKey(in));
  return keys;
}
