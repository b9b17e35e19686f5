// Multiple-index benchmark, on /dev/shm unless a folder is given:
//   mdx_bench append [N]   N appends (default 20,000) to a table with two tags
//   mdx_bench build [N]    one tag built over N records (default 1,000,000)
// Run the build under `/usr/bin/time -v` for its peak memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"

using namespace quillbox;

namespace {

using Clock = std::chrono::steady_clock;

// NAME C(20), QTY N(10): 31-byte records. Names are a scrambled counter.
void make_table(const std::string& path, int count) {
  const int record_length = 31;
  std::string header(32 + 2 * 32 + 1, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  h[0] = 3;
  put_u32(h + 4, count);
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
  char record[record_length + 1];
  for (int i = 0; i < count; ++i) {
    unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
    std::snprintf(record, sizeof record, " NAME%-16u%10u", scrambled, scrambled % 1000);
    std::fwrite(record, 1, record_length, f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int bench_append(const std::string& folder, int count) {
  std::string path = folder + "/mdx_bench_append.dbf";
  std::remove((folder + "/mdx_bench_append.mdx").c_str());
  make_table(path, 0);
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0 || production_mdx_create(table) != 0 ||
      tag_create(table, "NAMES", "NAME") != 0 || tag_create(table, "BYQTY", "QTY") != 0) {
    std::fprintf(stderr, "setup failed\n");
    return 1;
  }
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
    char values[32];
    std::snprintf(values, sizeof values, "NAME%-16u%10u", scrambled, scrambled % 1000);
    std::memcpy(table.record_buffer.data() + 1, values, 30);
    if (vellum_write(&table) != 0) {
      std::fprintf(stderr, "append %d failed\n", i);
      return 1;
    }
  }
  double elapsed = seconds_since(start);
  std::printf("appends with two tags: %d in %.3f s, %.0f appends/s\n", count, elapsed, count / elapsed);
  vellum_close(&table);
  return 0;
}

int bench_build(const std::string& folder, int count) {
  std::string path = folder + "/mdx_bench_build.dbf";
  std::remove((folder + "/mdx_bench_build.mdx").c_str());
  make_table(path, count);
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0 || production_mdx_create(table) != 0) {
    std::fprintf(stderr, "setup failed\n");
    return 1;
  }
  for (const char* expression : {"NAME", "QTY"}) {
    auto start = Clock::now();
    if (tag_create(table, expression, expression) != 0) {
      std::fprintf(stderr, "build failed\n");
      return 1;
    }
    double elapsed = seconds_since(start);
    std::printf("tag build over %s: %d keys in %.3f s, %.0f keys/s\n", expression, count, elapsed,
                count / elapsed);
  }
  vellum_close(&table);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "build";
  int count = argc > 2 ? std::atoi(argv[2]) : (mode == "append" ? 20000 : 1000000);
  std::string folder = argc > 3 ? argv[3] : "/dev/shm";
  if (mode == "append") return bench_append(folder, count);
  if (mode == "build") return bench_build(folder, count);
  std::fprintf(stderr, "usage: mdx_bench append|build [N] [FOLDER]\n");
  return 2;
}
