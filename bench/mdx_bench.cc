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

#include "bench_table.h"
#include "class/methods.h"

using namespace quillbox;
using quillbox::bench::bench_values;
using quillbox::bench::make_bench_table;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int bench_append(const std::string& folder, int count) {
  std::string path = folder + "/mdx_bench_append.dbf";
  std::remove((folder + "/mdx_bench_append.mdx").c_str());
  make_bench_table(path, 0);
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0 || production_mdx_create(table) != 0 ||
      tag_create(table, "NAMES", "NAME") != 0 || tag_create(table, "BYQTY", "QTY") != 0) {
    std::fprintf(stderr, "setup failed\n");
    return 1;
  }
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    char values[32];
    bench_values(i, values, sizeof values);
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
  make_bench_table(path, count);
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
