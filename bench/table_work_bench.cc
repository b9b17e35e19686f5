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
// tags (one unique). Each step is timed from the open (append: the create)
// to the close.
#include <string>
#include <vector>

#include "bench_support.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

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

int append(const std::string& path, int count, bool indexed) {
  std::vector<NewField> fields = {{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"SALARY", 'N', 10, 2},
                                  {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  if (indexed) fields.push_back({"NOTE", 'M', 10, 0});
  Timer timer;
  create_fresh(path, fields);
  Vellum table;
  open_or_fail(table, path);
  if (indexed) {
    set_create_unique(true);
    if (production_mdx_create(table.data()) != 0 || tag_create(table.data(), "NAMES", "NAME") != 0) {
      fail(path.c_str(), table.whaterror());
    }
    set_create_unique(false);
    if (tag_create(table.data(), "SALARIES", "SALARY") != 0) fail(path.c_str(), table.whaterror());
  }
  for (int n = 1; n <= count; ++n) {
    if (!fill(table, n, indexed)) fail("setfld", table.whaterror());
    write_or_fail(table, n);
  }
  close_or_fail(table, path);
  report("append, create .. close", count, "records", timer);
  return 0;
}

int update(const std::string& path, int count) {
  Timer timer;
  Vellum table;
  open_or_fail(table, path);
  bool memo = has_memo(table);
  uint32_t records = table_layout(table.data()).record_count;
  for (int i = 0; i < count && records > 0; ++i) {
    // A prime step: the updates visit records all over the table.
    int32_t n = static_cast<int32_t>(1 + (static_cast<uint64_t>(i) * 7919) % records);
    if (table.go_to(n) != 0 || !fill(table, n, memo) || table.update() != 0) fail("update", table.whaterror());
  }
  close_or_fail(table, path);
  report("update (go_to, setfld, update), open .. close", count, "records", timer);
  return 0;
}

int scan(const std::string& path) {
  Timer timer;
  Vellum table;
  open_or_fail(table, path);
  std::vector<std::string> names;
  for (const FieldLayout& field : table_layout(table.data()).fields) names.push_back(field.name);
  std::string value;
  long records = 0;
  while (table.read() == 0) {
    ++records;
    for (const std::string& name : names) {
      if (table.getfld(name.c_str(), value) != 0) fail(name.c_str(), table.whaterror());
    }
  }
  close_or_fail(table, path);
  report("scan, open .. close", records, "records", timer);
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
