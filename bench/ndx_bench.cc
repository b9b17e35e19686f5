// Key-file benchmark, timed from the table's open to its close:
//   ndx_bench build [N [FOLDER]]    a key file defined and built over N records
//                                   (default 1,000,000), for a character and a
//                                   numeric key
//   ndx_bench append [N [FOLDER]]   N appends (default 100,000) with two key files
//                                   open, one over the name and one over the number
#include <string>

#include "bench_support.h"
#include "keyed_rows.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

std::string key_file(const std::string& folder, const char* use, const char* expression) {
  std::string path = folder + "/ndx_bench_" + use + "_" + expression + ".ndx";
  std::remove(path.c_str());
  return path;
}

int bench_build(const std::string& folder, long count) {
  std::string path = folder + "/ndx_bench_build.dbf";
  write_table(path, kKeyedFields, count, keyed_values);
  for (const char* expression : {"NAME", "QTY"}) {
    std::string ndx = key_file(folder, "build", expression);
    Timer timer;
    Vellum table;
    open_or_fail(table, path);
    if (define_key_file(table.data(), ndx.c_str(), expression) != 0) fail(ndx.c_str(), "not built");
    close_or_fail(table, path);
    std::string what = std::string("key file build over ") + expression + ", open .. close";
    report(what.c_str(), count, "keys", timer);
    std::remove(ndx.c_str());
  }
  std::remove(path.c_str());
  return 0;
}

int bench_append(const std::string& folder, long count) {
  std::string path = folder + "/ndx_bench_append.dbf";
  write_table(path, kKeyedFields, 0, keyed_values);
  std::vector<std::string> key_files = {key_file(folder, "append", "NAME"), key_file(folder, "append", "QTY")};
  {
    Vellum table;
    open_or_fail(table, path);
    if (define_key_file(table.data(), key_files[0].c_str(), "NAME") != 0 ||
        define_key_file(table.data(), key_files[1].c_str(), "QTY") != 0) {
      fail(path.c_str(), "no key files");
    }
    close_or_fail(table, path);
  }
  Timer timer;
  Vellum table;
  open_or_fail(table, path);
  for (const std::string& ndx : key_files) {
    if (open_key_file(table.data(), ndx.c_str()) != 0) fail(ndx.c_str(), "can't be opened");
  }
  append_keyed_rows(table, count);
  close_or_fail(table, path);
  report("appends with two key files, open .. close", count, "records", timer);
  for (const std::string& ndx : key_files) std::remove(ndx.c_str());
  std::remove(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "build";
  std::string folder = folder_argument(argc, argv, 3);
  if (mode == "append") return bench_append(folder, count_argument(argc, argv, 2, 100000));
  if (mode == "build") return bench_build(folder, count_argument(argc, argv, 2, 1000000));
  std::fprintf(stderr, "usage: ndx_bench append|build [N [FOLDER]]\n");
  return 2;
}
