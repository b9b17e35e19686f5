// A table for the index benchmarks: NAME C(20), QTY N(10), 31-byte records
// whose names are a scrambled counter, written straight to the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/coding.h"

namespace quillbox::bench {

// The field values of record i (from 0): 30 bytes.
inline void bench_values(int i, char* values, size_t size) {
  unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
  std::snprintf(values, size, "NAME%-16u%10u", scrambled, scrambled % 1000);
}

inline void make_bench_table(const std::string& path, int count) {
  const int record_length = 31;
  std::string header(32 + 2 * 32 + 1, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  h[0] = 3;
  put_u32(h + 4, static_cast<uint32_t>(count));
  put_u16(h + 8, static_cast<uint16_t>(header.size()));
  put_u16(h + 10, record_length);
  const struct { const char* name; char type; int width; } fields[] = {{"NAME", 'C', 20}, {"QTY", 'N', 10}};
  for (int i = 0; i < 2; ++i) {
    uint8_t* d = h + 32 + 32 * i;
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = fields[i].type;
    d[16] = static_cast<uint8_t>(fields[i].width);
  }
  header.back() = 0x0D;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), f);
  char record[record_length + 1] = " ";
  for (int i = 0; i < count; ++i) {
    bench_values(i, record + 1, sizeof record - 1);
    std::fwrite(record, 1, record_length, f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

}  // namespace quillbox::bench
