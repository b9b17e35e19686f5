// Key-file benchmark, on /dev/shm unless a folder is given:
//   ndx_bench build [N]    a key file defined and built over N records
//                          (default 1,000,000), timed from the table's open to
//                          its close, for a character and a numeric key
//   ndx_bench append [N]   N appends (default 100,000) with two key files open,
//                          one over the name and one over the number
#include <chrono>
#include <ctime>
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

// Wall time, and the processor time the process used (the machine may be busy
// with other work: the wall time then says more about the machine than about
// the library).
struct Timer {
  Clock::time_point wall = Clock::now();
  std::clock_t cpu = std::clock();
  double wall_seconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
  double cpu_seconds() const { return double(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

void report(const char* what, int count, const char* unit, const Timer& timer) {
  double wall = timer.wall_seconds(), cpu = timer.cpu_seconds();
  std::printf("%s: %d in %.3f s, %.0f %s/s (processor time %.3f s, %.0f %s/s)\n", what, count, wall,
              count / wall, unit, cpu, count / cpu, unit);
}

int bench_build(const std::string& folder, int count) {
  std::string path = folder + "/ndx_bench_build.dbf";
  make_bench_table(path, count);
  for (const char* expression : {"NAME", "QTY"}) {
    std::string ndx = folder + "/ndx_bench_build_" + expression + ".ndx";
    std::remove(ndx.c_str());
    Timer timer;
    vellumData table;
    if (vellum_open(&table, path.c_str()) != 0 || define_key_file(table, ndx.c_str(), expression) != 0) {
      std::fprintf(stderr, "build failed\n");
      return 1;
    }
    vellum_close(&table);
    report((std::string("key file build over ") + expression + ", open to close, keys").c_str(), count,
           "keys", timer);
  }
  return 0;
}

int bench_append(const std::string& folder, int count) {
  std::string path = folder + "/ndx_bench_append.dbf";
  make_bench_table(path, 0);
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0) return 1;
  for (const char* expression : {"NAME", "QTY"}) {
    std::string ndx = folder + "/ndx_bench_append_" + expression + ".ndx";
    std::remove(ndx.c_str());
    if (define_key_file(table, ndx.c_str(), expression) != 0) {
      std::fprintf(stderr, "setup failed\n");
      return 1;
    }
  }
  Timer timer;
  for (int i = 0; i < count; ++i) {
    char values[32];
    bench_values(i, values, sizeof values);
    std::memcpy(table.record_buffer.data() + 1, values, 30);
    if (vellum_write(&table) != 0) {
      std::fprintf(stderr, "append %d failed\n", i);
      return 1;
    }
  }
  report("appends with two key files", count, "appends", timer);
  vellum_close(&table);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "build";
  int count = argc > 2 ? std::atoi(argv[2]) : (mode == "append" ? 100000 : 1000000);
  std::string folder = argc > 3 ? argv[3] : "/dev/shm";
  if (mode == "append") return bench_append(folder, count);
  if (mode == "build") return bench_build(folder, count);
  std::fprintf(stderr, "usage: ndx_bench append|build [N] [FOLDER]\n");
  return 2;
}
