// Memo appends: N records (default 10,000), each with a 1 KB memo text, to a
// new table in each memo layout, timed from the table's create to its close.
//
//   memo_bench [N [FOLDER]]
#include <string>

#include "bench_support.h"

using namespace quillbox;
using namespace quillbox::bench;

namespace {

void run(const char* label, const std::string& folder, uint8_t layout, long count) {
  std::string path = folder + "/quillbox_memo_bench.dbf";
  Timer timer;
  NewMemoFile memo;
  memo.layout = layout;
  create_fresh(path, {{"ID", 'C', 8, 0}, {"NOTE", 'M', 10, 0}}, memo);
  Vellum table;
  open_or_fail(table, path);
  std::string text(1024, 'm');
  for (long i = 0; i < count; ++i) {
    text[0] = static_cast<char>('A' + i % 26);
    set_or_fail(table, "ID", std::to_string(i).c_str());
    set_or_fail(table, "NOTE", text.c_str());
    write_or_fail(table, i + 1);
  }
  close_or_fail(table, path);
  report(label, count, "appends", timer);
  std::remove(path.c_str());
  std::remove(memo_file_name(path).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  long count = count_argument(argc, argv, 1, 10000);
  std::string folder = folder_argument(argc, argv, 2);
  run("memo appends, 512-byte blocks (0x83)", folder, kMemoLayout512, count);
  run("memo appends, block headers (0x8B)", folder, kMemoLayoutBlocks, count);
  return 0;
}
