#pragma once
// CRC-32C (Castagnoli), the checksum of the journal's records.
#include <cstddef>
#include <cstdint>

namespace qm {

// Continues `crc` (0 to start) over n bytes.
uint32_t Crc32c(const void* data, size_t n, uint32_t crc = 0);

}  // namespace qm
