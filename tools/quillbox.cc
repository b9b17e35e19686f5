// quillbox: look at a dBASE table. For now it lists the fields and the raw
// bytes of every record.
#include <cstdio>
#include <cstring>

#include "class/methods.h"

using namespace quillbox;

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "dump") != 0) {
    std::fprintf(stderr, "usage: quillbox dump TABLE\n");
    return 2;
  }
  vellumData table;
  if (int rc = vellum_open(&table, argv[2]); rc != 0) {
    std::fprintf(stderr, "quillbox: %s (%d)\n", vellum_whaterror(&table), rc);
    return 1;
  }
  for (const FieldDesc& field : table.field_table) {
    std::printf("%-11s %c %3u %2u\n", field.name, field.type, field.width, field.decimals);
  }
  while (vellum_read(&table) == 0) {
    std::printf("%5d %.*s\n", table.current_record, static_cast<int>(table.record_buffer.size()),
                reinterpret_cast<const char*>(table.record_buffer.data()));
  }
  vellum_close(&table);
  return 0;
}
