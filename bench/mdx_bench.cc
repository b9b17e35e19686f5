// Multiple-index benchmark, timed from the table's open to its close:
//   mdx_bench append [N [FOLDER]]   N appends (default 100,000) to a table whose
//                                   production .mdx has two tags, kept current
//   mdx_bench build [N [FOLDER]]    a production .mdx made and one tag built over
//                                   N records (default 1,000,000), for a character
//                                   and for a numeric key
// Run the build under `/usr/bin/time -v` for its peak memory.
#include <string>

#include "bench_support.h"
#include "keyed_rows.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

void with_index(const std::string& path, const char* tag) {
  Vellum table;
  open_or_fail(table, path);
  if (production_mdx_create(table.data()) != 0) fail(path.c_str(), "no production index");
  if (tag_create(table.data(), tag, tag) != 0) fail(tag, "tag not built");
  close_or_fail(table, path);
}

int bench_append(const std::string& folder, long count) {
  std::string path = folder + "/mdx_bench_append.dbf";
  std::remove(index_name(path).c_str());
  write_table(path, kKeyedFields, 0, keyed_values);
  with_index(path, "NAME");
  with_index(path, "QTY");
  Timer timer;
  Vellum table;
  open_or_fail(table, path);
  append_keyed_rows(table, count);
  close_or_fail(table, path);
  report("appends with two tags, open .. close", count, "records", timer);
  std::remove(path.c_str());
  std::remove(index_name(path).c_str());
  return 0;
}

int bench_build(const std::string& folder, long count) {
  std::string path = folder + "/mdx_bench_build.dbf";
  for (const char* expression : {"NAME", "QTY"}) {
    std::remove(index_name(path).c_str());
    write_table(path, kKeyedFields, count, keyed_values);
    Timer timer;
    with_index(path, expression);
    std::string what = std::string("tag build over ") + expression + ", open .. close";
    report(what.c_str(), count, "keys", timer);
  }
  std::remove(path.c_str());
  std::remove(index_name(path).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "build";
  std::string folder = folder_argument(argc, argv, 3);
  if (mode == "append") return bench_append(folder, count_argument(argc, argv, 2, 100000));
  if (mode == "build") return bench_build(folder, count_argument(argc, argv, 2, 1000000));
  std::fprintf(stderr, "usage: mdx_bench append|build [N [FOLDER]]\n");
  return 2;
}
