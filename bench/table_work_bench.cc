// Reads and writes a table through the public interface only, as a client
// program does: the Vellum object of <quillbox/vellum.hpp> and the engine's
// create_table, production_mdx_create and tag_create. One step per run, so
// each can be timed and traced (strace -c -f) on its own:
//
//   table_work_bench append TABLE N [--indexed]  create TABLE, append N records
//   table_work_bench update TABLE M              go_to, setfld and update M records
//   table_work_bench scan TABLE                  read every record, every field as text
//
// --indexed gives the table a memo field and a production index with two
// tags (one unique). Prints the records per second of the step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <quillbox/engine.h>
#include <quillbox/vellum.hpp>

using namespace quillbox;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool fill(Vellum& table, int n, bool memo) {
  char id[16], salary[16], born[16], name[32];
  std::snprintf(id, sizeof id, "%d", n % 100000);
  std::snprintf(name, sizeof name, "Person %d", n);
  std::snprintf(salary, sizeof salary, "%d.%02d", n % 1000000, n % 100);
  std::snprintf(born, sizeof born, "%d%02d%02d", 1950 + n % 70, 1 + n % 12, 1 + n % 28);
  bool ok = table.setfld("ID", id) == 0 && table.setfld("NAME", name) == 0 && table.setfld("SALARY", salary) == 0 &&
            table.setfld("BORN", born) == 0 && table.setfld("ACTIVE", n % 3 ? "T" : "F") == 0;
  if (ok && memo) ok = table.setfld("NOTE", "A note about " + std::string(name) + std::string(n % 300, '.')) == 0;
  return ok;
}

bool has_memo(Vellum& table) {
  for (const FieldLayout& field : table_layout(table.data()).fields) {
    if (field.memo) return true;
  }
  return false;
}

int append(const char* path, int count, bool indexed) {
  std::vector<NewField> fields = {{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"SALARY", 'N', 10, 2},
                                  {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  if (indexed) fields.push_back({"NOTE", 'M', 10, 0});
  std::string problem;
  if (create_table(path, fields, problem) != 0) {
    std::fprintf(stderr, "table_work_bench: %s\n", problem.c_str());
    return 1;
  }
  Vellum table;
  if (table.open(path) != 0) return 1;
  if (indexed) {
    set_create_unique(true);
    if (production_mdx_create(table.data()) != 0 || tag_create(table.data(), "NAMES", "NAME") != 0) return 1;
    set_create_unique(false);
    if (tag_create(table.data(), "SALARIES", "SALARY") != 0) return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (int n = 1; n <= count; ++n) {
    if (!fill(table, n, indexed) || table.write() != 0) {
      std::fprintf(stderr, "table_work_bench: append %d: %s\n", n, table.whaterror());
      return 1;
    }
  }
  double seconds = seconds_since(start);
  table.close();
  std::printf("append: %d records in %.3f s: %.0f records/s\n", count, seconds, count / seconds);
  return 0;
}

int update(const char* path, int count) {
  Vellum table;
  if (table.open(path) != 0) return 1;
  bool memo = has_memo(table);
  uint32_t records = table_layout(table.data()).record_count;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count && records > 0; ++i) {
    // A prime step: the updates visit records all over the table.
    int32_t n = static_cast<int32_t>(1 + (static_cast<uint64_t>(i) * 7919) % records);
    if (table.go_to(n) != 0 || !fill(table, n, memo) || table.update() != 0) {
      std::fprintf(stderr, "table_work_bench: update of %d: %s\n", n, table.whaterror());
      return 1;
    }
  }
  double seconds = seconds_since(start);
  table.close();
  std::printf("update: %d records in %.3f s: %.0f records/s\n", count, seconds, count / seconds);
  return 0;
}

int scan(const char* path) {
  Vellum table;
  if (table.open(path) != 0) return 1;
  std::vector<std::string> names;
  for (const FieldLayout& field : table_layout(table.data()).fields) names.push_back(field.name);
  std::string value;
  long fields = 0;
  int records = 0;
  auto start = std::chrono::steady_clock::now();
  while (table.read() == 0) {
    ++records;
    for (const std::string& name : names) fields += table.getfld(name.c_str(), value) == 0;
  }
  double seconds = seconds_since(start);
  table.close();
  std::printf("scan: %d records, %ld fields as text, %.3f s: %.0f records/s\n", records, fields, seconds,
              records / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string step = argc > 2 ? argv[1] : "";
  if (step == "append" && argc >= 4) {
    return append(argv[2], std::atoi(argv[3]), argc > 4 && std::strcmp(argv[4], "--indexed") == 0);
  }
  if (step == "update" && argc >= 4) return update(argv[2], std::atoi(argv[3]));
  if (step == "scan") return scan(argv[2]);
  std::fprintf(stderr, "usage: table_work_bench append TABLE N [--indexed] | update TABLE M | scan TABLE\n");
  return 2;
}
