// Fuzz target: the input is a table file (.dbf). It is opened, every record
// read (by read and by go_to), every field read; then a copy is changed with
// setfld, update and write, and read back. The table is checked first.
#include <cstdint>
#include <string>

#include <quillbox/engine.h>

#include "fuzz_support.h"

namespace {

constexpr int kMaxRecords = 64;  // keeps each input quick, whatever count the header claims

// A value for setfld that suits the field's type, so the writes get past the
// text conversions and into the record layer.
const char* sample_value(char type, int round) {
  switch (type) {
    case 'N': case 'F': return round == 0 ? "-12.5" : "987654321";
    case 'D': return round == 0 ? "19991231" : "2000022";
    case 'L': return round == 0 ? "T" : "?";
    case 'M': return round == 0 ? "" : "memo";
    default: return round == 0 ? "FUZZ" : "a much longer text than most fields hold";
  }
}

void read_records(quillbox::Vellum& table) {
  for (int n = 0; n < kMaxRecords && table.read() == 0; ++n) quillbox::fuzz::read_all_fields(table);
  uint32_t count = quillbox::table_layout(table.data()).record_count;
  int64_t last = count;
  for (int64_t record : {last, last + 1, int64_t{1}, int64_t{0}, int64_t{-1}, last / 2}) {
    // go_to takes a 32-bit number; larger counts wrap, as a caller's would.
    if (table.go_to(static_cast<int32_t>(record)) == 0) quillbox::fuzz::read_all_fields(table);
  }
}

void change_records(quillbox::Vellum& table) {
  std::vector<quillbox::FieldLayout> fields = quillbox::table_layout(table.data()).fields;
  for (int round = 0; round < 2; ++round) {
    table.go_to(round + 1);
    for (const quillbox::FieldLayout& field : fields) table.setfld(field.name.c_str(), sample_value(field.type, round));
    table.update();
    table.write();
    quillbox::fuzz::read_all_fields(table);
  }
  table.go_to(1);
  quillbox::fuzz::read_all_fields(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillbox::fuzz::start_target();
  quillbox::fuzz::clear_scratch();
  std::string path = quillbox::fuzz::scratch_path("t.dbf");
  quillbox::fuzz::write_bytes(path, data, size);
  quillbox::check_table(path.c_str());
  {
    quillbox::Vellum table;
    if (table && table.open(path.c_str()) == 0) {
      read_records(table);
      table.close();
    }
    std::string copy = quillbox::fuzz::scratch_path("c.dbf");
    quillbox::fuzz::copy_file(path, copy);
    if (table && table.open(copy.c_str()) == 0) {
      change_records(table);
      table.close();
      if (table.open(copy.c_str()) == 0) read_records(table);
    }
  }  // the object is released here, closing whatever is still open
  quillbox::fuzz::check_descriptors();
  return 0;
}
