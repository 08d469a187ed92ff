// The Unix text decoder on its own, each piece of bytes in a heap block of
// exactly its size and written into one of exactly its size, so that the
// address sanitizer sees a read or a write past either end, which inside the
// reader's large buffer it could not. The codes, the line ends and the
// refusal must not depend on where the pieces are cut, nor on whether the
// wide instructions decode them.
//
// The input: a byte whose low bit allows the wide instructions, a byte that
// seeds the cuts, then the bytes of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/unix_text.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Outcome {
  std::string codes;  // with '\n' where a line ended
  bool refused = false;
  TextRefusal refusal;
  bool bom = false;
  bool crlf = false;
};

// Decodes one piece the way the reader does: up to each LF, which ends the
// line, then on behind it.
bool decodePiece(std::string_view piece, UnixDecoder& decoder, Outcome& outcome) {
  while (!piece.empty()) {
    std::unique_ptr<char[]> in(new char[piece.size()]);
    std::unique_ptr<char[]> out(new char[piece.size()]);
    std::memcpy(in.get(), piece.data(), piece.size());
    Decoded decoded = decodeUnixChars(std::string_view(in.get(), piece.size()), out.get(), decoder);
    if (decoded.taken > piece.size() || decoded.written > piece.size()) std::abort();
    outcome.codes.append(out.get(), decoded.written);
    if (decoded.refused) return false;
    piece.remove_prefix(decoded.taken);
    if (piece.empty()) break;
    if (piece.front() != '\n') std::abort();  // it stops only at an LF
    if (!endUnixLine(true, decoder)) return false;
    outcome.codes += '\n';
    piece.remove_prefix(1);
  }
  return true;
}

Outcome decodeAll(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  Outcome outcome;
  UnixDecoder decoder;
  std::size_t from = 0;
  bool fine = true;
  for (std::size_t cut : cuts) {
    fine = decodePiece(bytes.substr(from, cut - from), decoder, outcome);
    if (!fine) break;
    from = cut;
  }
  if (fine) fine = decodePiece(bytes.substr(from), decoder, outcome) && endUnixLine(false, decoder);
  outcome.refused = !fine;
  outcome.refusal = decoder.refusal;
  outcome.bom = decoder.bom;
  outcome.crlf = decoder.crlf;
  return outcome;
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  if (a.refused != b.refused) return false;
  if (a.refused) return a.refusal == b.refusal;
  return a.codes == b.codes && a.bom == b.bom && a.crlf == b.crlf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in{data, size, 0};
  bool wide = (takeByte(in) & 1) != 0;
  std::minstd_rand cutter(takeByte(in));
  std::string bytes = takeRest(in);

  std::vector<std::size_t> cuts;
  if (!bytes.empty()) {
    for (std::size_t at = 0;;) {
      at += 1 + cutter() % 400;
      if (at >= bytes.size()) break;
      cuts.push_back(at);
    }
  }
  allowWideDecoding(wide);
  Outcome inPieces = decodeAll(bytes, cuts);
  allowWideDecoding(false);
  Outcome whole = decodeAll(bytes, {});
  allowWideDecoding(true);
  if (!sameOutcome(inPieces, whole)) std::abort();
  return 0;
}
