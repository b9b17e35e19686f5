// The rows the index benchmarks write: a name and a quantity, the keys of
// their tags and key files.
#pragma once

#include <cstdio>
#include <vector>

#include "bench_support.h"

namespace quillbox::bench {

inline const std::vector<BenchField> kKeyedFields = {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 0}};

// Names are a scrambled counter, so the keys arrive in no order.
inline void keyed_values(long i, char* bytes) {
  unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
  std::snprintf(bytes, 31, "NAME%-16u%10u", scrambled, scrambled % 1000);
}

// Appends rows 0 .. count-1 to the open table through setfld and write.
inline void append_keyed_rows(Vellum& table, long count) {
  char bytes[32], qty[16];
  for (long i = 0; i < count; ++i) {
    keyed_values(i, bytes);
    std::snprintf(qty, sizeof qty, "%.10s", bytes + 20);
    bytes[20] = '\0';
    set_or_fail(table, "NAME", bytes);
    set_or_fail(table, "QTY", qty);
    write_or_fail(table, i + 1);
  }
}

}  // namespace quillbox::bench
