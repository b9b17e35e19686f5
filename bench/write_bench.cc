// Appends and rewrites through the class, each field set by setfld as a
// client sets it, timed end to end: appends from the new table's create to
// its close, rewrites (go_to, setfld, update) from open to close. With
// "bulk", in bulk mode: close then puts everything on the disk, and is timed.
//
//   write_bench [APPENDS [REWRITES [FOLDER [bulk]]]]   defaults: 100000 100000 /dev/shm
#include <string>
#include <unistd.h>

#include "bench_support.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

void fill(Vellum& table, long n) {
  char id[16], salary[24], born[16];
  std::snprintf(id, sizeof id, "%ld", n % 100000);
  std::snprintf(salary, sizeof salary, "%ld.%02ld", n % 1000000, n % 100);
  std::snprintf(born, sizeof born, "%ld%02ld%02ld", 1950 + n % 70, 1 + n % 12, 1 + n % 28);
  set_or_fail(table, "ID", id);
  set_or_fail(table, "NAME", n % 2 ? "Ada Lovelace" : "Alan Turing");
  set_or_fail(table, "SALARY", salary);
  set_or_fail(table, "BORN", born);
  set_or_fail(table, "ACTIVE", n % 3 ? "T" : "F");
}

}  // namespace

int main(int argc, char** argv) {
  long appends = count_argument(argc, argv, 1, 100000);
  long rewrites = count_argument(argc, argv, 2, 100000);
  std::string path = folder_argument(argc, argv, 3) + "/quillbox_write_bench_" +
                     std::to_string(getpid()) + ".dbf";
  const bool bulk = argc > 4 && std::string(argv[4]) == "bulk";
  {
    Timer timer;
    create_fresh(path, {{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"SALARY", 'N', 10, 2},
                        {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}});
    Vellum table;
    set_bulk_mode(table.data(), bulk);
    open_or_fail(table, path);
    for (long n = 1; n <= appends; ++n) {
      fill(table, n);
      write_or_fail(table, n);
    }
    close_or_fail(table, path);
    report(bulk ? "append in bulk mode, create .. close" : "append, create .. close", appends, "records",
           timer);
  }
  if (appends > 0) {
    Timer timer;
    Vellum table;
    set_bulk_mode(table.data(), bulk);
    open_or_fail(table, path);
    const unsigned long step = 7919;  // a prime: the rewrites visit the whole table
    for (long i = 0; i < rewrites; ++i) {
      int32_t n = static_cast<int32_t>(1 + (static_cast<unsigned long>(i) * step) % appends);
      if (table.go_to(n) != 0) fail("go_to", table.whaterror());
      fill(table, n + 1);
      if (int16_t rc = table.update(); rc != 0) fail("update", table.whaterror());
    }
    close_or_fail(table, path);
    report(bulk ? "update in bulk mode, open .. close" : "update (go_to, setfld, update), open .. close",
           rewrites, "records", timer);
  }
  unlink(path.c_str());
  return 0;
}
