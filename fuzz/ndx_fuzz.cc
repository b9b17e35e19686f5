// Fuzz target: the input is a key file (.ndx) over a fixed table. The table is
// opened and the key file opened into its indexes; records are read in order
// and by number (the key file repositions), the key file is read in key order,
// searched for several texts with every kind of target and stepped both ways;
// records are written and updated so keys are inserted, removed and pages
// split in the hostile file; then it is built anew and read again.
#include <cstdint>
#include <string>

#include <quillbox/engine.h>

#include "fuzz_support.h"
#include "fuzz_tables.h"

namespace {

constexpr int kWrites = 24;

void walk(quillbox::Vellum& table, quillbox::KeyFileId key_file) {
  std::vector<quillbox::TagEntry> entries;
  quillbox::key_entries(table.data(), key_file, entries);
  for (const char* text : {"", "N", "NB", "ZZZ", "-5", "19991231"}) {
    for (int32_t target : {quillbox::kKeyAtLeast, quillbox::kKeyGreater, quillbox::kKeyExact, int32_t{3}}) {
      quillbox::search_key(table.data(), key_file, text, target);
    }
    for (int n = 0; n < 8; ++n) quillbox::next_key(table.data(), key_file);
    for (int n = 0; n < 8; ++n) quillbox::previous_key(table.data(), key_file);
    quillbox::next_key(table.data(), key_file, 0);
    quillbox::previous_key(table.data(), key_file, 1);
  }
}

void read_records(quillbox::Vellum& table) {
  for (int n = 0; n < 40 && table.read() == 0; ++n) quillbox::fuzz::read_all_fields(table);
  for (int32_t record : {6, 1, 3, 2}) table.go_to(record);
}

void change_records(quillbox::Vellum& table, quillbox::KeyFileId key_file) {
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
  if (quillbox::search_key(table.data(), key_file, "N", quillbox::kKeyAtLeast) > 0) {
    quillbox::delete_current_key(table.data(), key_file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillbox::fuzz::start_target();
  quillbox::fuzz::clear_scratch();
  std::vector<uint8_t> table_bytes = quillbox::fuzz::ndx_table();
  std::string path = quillbox::fuzz::scratch_path("x.dbf");
  std::string ndx = quillbox::fuzz::scratch_path("x.ndx");
  quillbox::fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  quillbox::fuzz::write_bytes(ndx, data, size);
  {
    quillbox::Vellum table;
    quillbox::KeyFileId key_file;
    if (table.open(path.c_str()) == 0 && quillbox::open_key_file(table.data(), ndx.c_str(), &key_file) == 0) {
      quillbox::KeyFileInfo info;
      quillbox::key_file_info(table.data(), key_file, info);
      read_records(table);
      walk(table, key_file);
      change_records(table, key_file);
      read_records(table);
      walk(table, key_file);
      quillbox::build_key_file(table.data(), key_file);
      walk(table, key_file);
      table.close();
    }
  }
  quillbox::fuzz::check_descriptors();
  return 0;
}
