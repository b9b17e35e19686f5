// Scan benchmark: builds a table of N records (default 100,000) on /dev/shm,
// then reads it end to end with `read`, and reports records per second.
// Run under `strace -c -f` to count system calls per record.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "class/methods.h"
#include "platform/coding.h"

using namespace quillbox;

namespace {

void make_table(const std::string& path, int count) {
  // NAME C(20), CITY C(16), SALARY N(10,2), BORN D(8), ACTIVE L(1): 56-byte records.
  struct Field { const char* name; char type; int width, decimals; };
  const Field fields[] = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 16, 0}, {"SALARY", 'N', 10, 2},
                          {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
  const int field_count = 5, record_length = 56;
  std::string header(32 + 32 * field_count + 1, '\0');
  auto* h = reinterpret_cast<uint8_t*>(header.data());
  h[0] = 3;
  put_u32(h + 4, count);
  put_u16(h + 8, static_cast<uint16_t>(header.size()));
  put_u16(h + 10, record_length);
  for (int i = 0; i < field_count; ++i) {
    uint8_t* d = h + 32 + 32 * i;
    std::snprintf(reinterpret_cast<char*>(d), 11, "%s", fields[i].name);
    d[11] = fields[i].type;
    d[16] = static_cast<uint8_t>(fields[i].width);
    d[17] = static_cast<uint8_t>(fields[i].decimals);
  }
  header.back() = 0x0D;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), f);
  char record[record_length + 1];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(record, sizeof record, " %-20.20s%-16.16s%10.2f%08d%c", "Some Person Name",
                  "Some City", i * 1.25, 19700101 + i % 28, i % 2 ? 'T' : 'F');
    std::fwrite(record, 1, record_length, f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string path = "/dev/shm/quillbox_scan_bench.dbf";
  make_table(path, count);

  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0) {
    std::fprintf(stderr, "open failed: %s\n", vellum_whaterror(&table));
    return 1;
  }
  char value[64];
  long fields_read = 0;
  auto start = std::chrono::steady_clock::now();
  int records = 0;
  while (vellum_read(&table) == 0) {
    ++records;
    for (const FieldDesc& field : table.field_table) {
      if (vellum_getfld(&table, field.name, value) == 0) ++fields_read;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  vellum_close(&table);
  std::remove(path.c_str());
  std::printf("scan: %d records, %ld fields as text, %.3f s, %.0f records/s\n", records, fields_read,
              seconds, records / seconds);
  return 0;
}
