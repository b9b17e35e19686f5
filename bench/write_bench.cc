// Appends and rewrites through the class's methods, with the field values set
// by setfld as a client would: records per second for each.
//
//   write_bench [APPENDS [REWRITES [FOLDER]]]     defaults: 100000 10000 /dev/shm
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <quillbox/engine.h>

#include "class/methods.h"

using namespace quillbox;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool fill(vellumData* table, int n) {
  char id[16], salary[16], born[16];
  std::snprintf(id, sizeof id, "%d", n % 100000);
  std::snprintf(salary, sizeof salary, "%d.%02d", n % 1000000, n % 100);
  std::snprintf(born, sizeof born, "%d%02d%02d", 1950 + n % 70, 1 + n % 12, 1 + n % 28);
  return vellum_setfld(table, "ID", id) == 0 && vellum_setfld(table, "NAME", n % 2 ? "Ada Lovelace" : "Alan Turing") == 0 &&
         vellum_setfld(table, "SALARY", salary) == 0 && vellum_setfld(table, "BORN", born) == 0 &&
         vellum_setfld(table, "ACTIVE", n % 3 ? "T" : "F") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int appends = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rewrites = argc > 2 ? std::atoi(argv[2]) : 10000;
  std::string folder = argc > 3 ? argv[3] : "/dev/shm";
  std::string path = folder + "/quillbox_write_bench_" + std::to_string(getpid()) + ".dbf";

  std::string problem;
  if (create_table(path.c_str(),
                   {{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"SALARY", 'N', 10, 2}, {"BORN", 'D', 8, 0},
                    {"ACTIVE", 'L', 1, 0}},
                   problem) != 0) {
    std::fprintf(stderr, "write_bench: %s\n", problem.c_str());
    return 1;
  }
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0) {
    std::fprintf(stderr, "write_bench: %s\n", vellum_whaterror(&table));
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  for (int n = 1; n <= appends; ++n) {
    if (!fill(&table, n) || vellum_write(&table) != 0) {
      std::fprintf(stderr, "write_bench: append %d failed: %s\n", n, vellum_whaterror(&table));
      return 1;
    }
  }
  double append_time = seconds_since(start);

  start = std::chrono::steady_clock::now();
  unsigned step = 7919;  // a prime: the rewrites visit records all over the table
  for (int i = 0; i < rewrites && appends > 0; ++i) {
    int32_t n = static_cast<int32_t>(1 + (static_cast<unsigned>(i) * step) % static_cast<unsigned>(appends));
    if (vellum_go_to(&table, n) != 0 || !fill(&table, n + 1) || vellum_update(&table) != 0) {
      std::fprintf(stderr, "write_bench: rewrite of %d failed: %s\n", n, vellum_whaterror(&table));
      return 1;
    }
  }
  double rewrite_time = seconds_since(start);
  vellum_close(&table);
  unlink(path.c_str());

  std::printf("appended  %7d records in %6.3f s: %9.0f records/s\n", appends, append_time, appends / append_time);
  std::printf("rewrote   %7d records in %6.3f s: %9.0f records/s (go_to, setfld, update)\n", rewrites,
              rewrite_time, rewrites / rewrite_time);
  return 0;
}
