// Fuzz target: the input is the production .mdx of a fixed table. The table
// is opened with it, read in order and by number (the tags reposition), every
// tag dumped in key order, then records written and updated so keys are
// inserted, removed and pages split in the hostile file; the table and its
// file are checked before and after, and the tags rebuilt.
#include <cstdint>
#include <string>

#include <quillbox/engine.h>

#include "fuzz_support.h"
#include "fuzz_tables.h"

namespace {

constexpr int kWrites = 24;

void dump_tags(quillbox::Vellum& table) {
  std::vector<quillbox::TagEntry> entries;
  for (const quillbox::TagInfo& tag : quillbox::list_tags(table.data())) {
    quillbox::tag_entries(table.data(), tag.name.c_str(), entries);
  }
}

void read_records(quillbox::Vellum& table) {
  for (int n = 0; n < 40 && table.read() == 0; ++n) quillbox::fuzz::read_all_fields(table);
  for (int32_t record : {6, 1, 3, 2}) table.go_to(record);
}

void change_records(quillbox::Vellum& table) {
  char name[16], amount[16], born[16];
  for (int n = 0; n < kWrites; ++n) {
    std::snprintf(name, sizeof name, "N%c%02d", 'A' + n % 7, (n * 37) % 100);
    std::snprintf(amount, sizeof amount, "%d.%02d", (n * 53) % 900 - 300, n);
    std::snprintf(born, sizeof born, "19%02d%02d%02d", 50 + n, 1 + n % 12, 1 + n % 28);
    table.setfld("NAME", name);
    table.setfld("AMOUNT", amount);
    table.setfld("BORN", born);
    table.write();
  }
  for (int32_t record : {2, 5, 1}) {
    if (table.go_to(record) != 0) continue;
    table.setfld("NAME", record == 5 ? "ZZTOP" : "AAA");
    table.setfld("AMOUNT", "7");
    table.update();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillbox::fuzz::start_target();
  quillbox::fuzz::clear_scratch();
  std::vector<uint8_t> table_bytes = quillbox::fuzz::mdx_table();
  std::string path = quillbox::fuzz::scratch_path("x.dbf");
  quillbox::fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  quillbox::fuzz::write_bytes(quillbox::fuzz::scratch_path("x.mdx"), data, size);
  quillbox::check_table(path.c_str());
  {
    quillbox::Vellum table;
    if (table && table.open(path.c_str()) == 0) {
      read_records(table);
      dump_tags(table);
      change_records(table);
      read_records(table);
      dump_tags(table);
      quillbox::rebuild_indexes(table.data());
      dump_tags(table);
      table.close();
    }
  }
  quillbox::check_table(path.c_str());
  quillbox::fuzz::check_descriptors();
  return 0;
}
