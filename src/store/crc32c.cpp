/*
 * Computes CRC-32C over a byte range. On x86-64 it uses the processor's CRC instruction when the
 * CPU reports SSE4.2, and a 256-entry table otherwise. Both paths work on the inverted register,
 * so Crc32c inverts on entry and on exit, and passing an earlier result back in continues the same
 * checksum.
 */
#include "store/crc32c.h"

#include <array>
#include <cstring>

namespace qm {

namespace {

// Entry i is byte i run through eight shift-and-xor steps, so Software folds a whole byte into the
// register with one lookup.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Software(const uint8_t* p, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
// Opening a mailbox checks every journal record; the processor's own
// instruction does that many times faster than the table.
__attribute__((target("sse4.2"))) uint32_t Hardware(const uint8_t* p, size_t n, uint32_t crc) {
  uint64_t c = crc;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c = __builtin_ia32_crc32di(c, v);
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  for (; n > 0; --n, ++p) c32 = __builtin_ia32_crc32qi(c32, *p);
  return c32;
}

const bool kHasHardware = __builtin_cpu_supports("sse4.2");
#endif

}  // namespace

uint32_t Crc32c(const void* data, size_t n, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (kHasHardware) return ~Hardware(p, n, ~crc);
#endif
  return ~Software(p, n, ~crc);
}

}  // namespace qm
