// Scan: every record read and every field taken as text, timed from the
// table's open to its close, through the class (open, read, getfld, close)
// and through the engine's read-only open; each by default (every record read
// from the file when read is called) and as a sequential scan (read ahead).
//
//   scan_bench [N [FOLDER [default|sequential]]]   defaults: 1,000,000 records in
//                                                  /dev/shm, both kinds of read
#include <chrono>
#include <string>
#include <thread>

#include "bench_support.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

const std::vector<BenchField> kFields = {{"ID", 'N', 8, 0},      {"NAME", 'C', 30, 0},
                                         {"CITY", 'C', 20, 0},   {"AMOUNT", 'N', 12, 2},
                                         {"BORN", 'D', 8, 0},    {"OK", 'L', 1, 0}};

void record_bytes(long i, char* bytes) {
  char text[160];
  std::snprintf(text, sizeof text, "%8ld%-30.30s%-20.20s%12.2f%04ld%02ld%02ld%c", i + 1,
                "Some Person Name", i % 3 ? "Bergen" : "Lisbon", (i % 100000) * 1.25, 1930 + i % 80,
                1 + i % 12, 1 + i % 28, i % 2 ? 'T' : 'F');
  std::memcpy(bytes, text, 79);
}

enum class Open { object, read_only };

// Opens, reads every record with every field as text, closes; the records read.
long scan(const std::string& path, Open how, bool sequential) {
  Vellum table;
  if (!table) fail(path.c_str(), "no vellum object");
  set_sequential_scan(table.data(), sequential);
  int rc = how == Open::object ? table.open(path.c_str())
                               : open_table_read_only(table.data(), path.c_str());
  if (rc != 0) fail(path.c_str(), table.whaterror());
  std::vector<std::string> names;
  for (const FieldLayout& field : table_layout(table.data()).fields) names.push_back(field.name);
  char value[256];
  long records = 0, length = 0;
  while (table.read() == 0) {
    ++records;
    for (const std::string& name : names) {
      if (table.getfld(name.c_str(), value) != 0) fail(name.c_str(), table.whaterror());
      length += static_cast<long>(std::strlen(value));
    }
  }
  if (how == Open::object) {
    close_or_fail(table, path);
  } else {
    close_table_read_only(table.data());
  }
  if (length == 0) fail(path.c_str(), "no text read");
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  long count = count_argument(argc, argv, 1, 1000000);
  std::string path = folder_argument(argc, argv, 2) + "/quillbox_scan_bench.dbf";
  write_table(path, kFields, count, record_bytes);
  // Scans of a table as it stands: a table file changed within the last
  // moments is read a record at a time by default (quillbox/engine.h).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string only = argc > 3 ? argv[3] : "";
  for (bool sequential : {false, true}) {
    if (only == (sequential ? "default" : "sequential")) continue;
    for (Open how : {Open::object, Open::read_only}) {
      std::string what = std::string(how == Open::object ? "scan, open" : "scan, read-only open") +
                         (sequential ? " + sequential" : "") + " .. close";
      Timer timer;
      long records = scan(path, how, sequential);
      report(what.c_str(), records, "records", timer);
    }
  }
  std::remove(path.c_str());
  return 0;
}
