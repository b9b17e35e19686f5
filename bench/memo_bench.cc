// Memo append benchmark: appends N records (default 10,000), each with a
// 1 KB memo text, to a fresh table in each memo layout, and reports appends
// per second. The files go to /dev/shm unless a folder is given, so the
// figures show the library's own cost rather than the disk's write-through.
//   memo_bench [N] [FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "memo/memo_phases.h"
#include "platform/coding.h"

using namespace quillbox;

namespace {

// ID C(8), NOTE M(10): 19-byte records, no records yet.
bool make_table(const std::string& path, uint8_t version) {
  std::string header(32 + 2 * 32 + 1, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  h[0] = version;
  put_u16(h + 8, static_cast<uint16_t>(header.size()));
  put_u16(h + 10, 19);
  const struct { const char* name; char type; uint8_t width; } fields[] = {{"ID", 'C', 8},
                                                                           {"NOTE", 'M', 10}};
  for (int i = 0; i < 2; ++i) {
    uint8_t* d = h + 32 + 32 * i;
    std::snprintf(reinterpret_cast<char*>(d), 11, "%s", fields[i].name);
    d[11] = static_cast<uint8_t>(fields[i].type);
    d[16] = fields[i].width;
  }
  header.back() = 0x0D;
  header += '\x1a';
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(header.data(), 1, header.size(), f);
  return std::fclose(f) == 0;
}

void run(const char* label, const std::string& folder, uint8_t layout, int count) {
  std::string path = folder + "/quillbox_memo_bench.dbf";
  if (!make_table(path, layout == kMemoLayout512 ? 0x83 : 0x8B) ||
      create_memo_file(memo_file_name(path).c_str(), layout, 512) != 0) {
    std::fprintf(stderr, "can't make the table in %s\n", folder.c_str());
    std::exit(1);
  }
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0) {
    std::fprintf(stderr, "open failed: %s\n", vellum_whaterror(&table));
    std::exit(1);
  }
  FieldDesc& note = *find_field(table, "NOTE");
  std::string text(1024, 'm');
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    text[0] = static_cast<char>('A' + i % 26);
    if (set_memo_text(table, note, text.c_str()) != 0 || vellum_write(&table) != 0) {
      std::fprintf(stderr, "write %d failed\n", i + 1);
      std::exit(1);
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  vellum_close(&table);
  std::printf("%-28s %7d appends in %7.3f s: %9.0f appends/s, %6.1f us each\n", label, count,
              seconds, count / seconds, seconds * 1e6 / count);
  std::remove(path.c_str());
  std::remove(memo_file_name(path).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string folder = argc > 2 ? argv[2] : "/dev/shm";
  run("512-byte blocks (0x83)", folder, kMemoLayout512, count);
  run("block headers, bs 512 (0x8B)", folder, kMemoLayoutBlocks, count);
  return 0;
}
