// Fuzz target: the input is a memo file (with a few bytes in front that pick
// the layout and the blocks the records name) beside a fixed small table.
// Every record is read, then new texts are stored by update and write, so the
// placements and the free-run chain walk run over the hostile file. The
// table and its memo file are checked first.
#include <cstdint>
#include <string>

#include <quillbox/engine.h>

#include "fuzz_support.h"
#include "fuzz_tables.h"

namespace {

using quillbox::fuzz::kMemoDigitBytes;

void read_records(quillbox::Vellum& table) {
  while (table.read() == 0) quillbox::fuzz::read_all_fields(table);
  for (int32_t record : {3, 1, 2}) {
    if (table.go_to(record) == 0) quillbox::fuzz::read_all_fields(table);
  }
}

// Texts around the block sizes: empty, short, one block, just over, several.
void store_texts(quillbox::Vellum& table, uint8_t choice) {
  static const size_t lengths[] = {0, 5, 503, 504, 510, 511, 512, 1200, 3000, 9000};
  for (int round = 0; round < 4; ++round) {
    size_t length = lengths[(choice + 3 * round) % std::size(lengths)];
    std::string text(length, static_cast<char>('a' + round));
    int32_t record = 1 + (choice + round) % 3;
    if (table.go_to(record) != 0) continue;
    table.setfld("NOTE", text.c_str());
    if (round % 2 == 1) table.setfld("MORE", text.substr(0, length / 3).c_str());
    table.update();
    if (round == 2) table.write();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kMemoDigitBytes) return 0;
  quillbox::fuzz::start_target();
  quillbox::fuzz::clear_scratch();
  std::vector<uint8_t> table_bytes = quillbox::fuzz::memo_table(data[0], data + 1);
  std::string path = quillbox::fuzz::scratch_path("m.dbf");
  quillbox::fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  quillbox::fuzz::write_bytes(quillbox::fuzz::scratch_path("m.dbt"), data + 1 + kMemoDigitBytes,
                              size - 1 - kMemoDigitBytes);
  quillbox::check_table(path.c_str());
  {
    quillbox::Vellum table;
    if (table && table.open(path.c_str()) == 0) {
      read_records(table);
      store_texts(table, data[0] >> 1);
      read_records(table);
      table.close();
    }
  }
  quillbox::fuzz::check_descriptors();
  return 0;
}
