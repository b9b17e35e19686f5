// A client written in C++ against the public headers alone: the Vellum
// wrapper and the engine's operations on a copy of a sample table.
//
//   cpp_client FIXTURE.dbf SCRATCH_COPY.dbf
//
// Expects people3.dbf: 6 fields, 12 records, record 9 named "Jürgen Müller"
// (latin-1). Exits 0 when every check holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <quillbox/engine.h>
#include <quillbox/vellum.hpp>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cpp_client: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cpp_client FIXTURE.dbf SCRATCH_COPY.dbf\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::copy_file(argv[1], argv[2], std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "cpp_client: can't copy %s to %s\n", argv[1], argv[2]);
    return 2;
  }

  quillbox::Vellum table;
  check(static_cast<bool>(table), "no vellum object");
  if (!table) return 1;
  check(table.open(argv[2]) == 0, "open failed");

  quillbox::TableLayout layout = quillbox::table_layout(table.data());
  check(layout.fields.size() == 6, "the table has not 6 fields");
  check(layout.record_count == 12, "the table has not 12 records");

  int records = 0;
  while (table.read() == 0) ++records;
  check(records == 12, "read did not give 12 records");

  check(table.go_to(9) == 0, "go_to 9 failed");
  check(table.getfld("NAME") == "J\xFCrgen M\xFCller       ", "record 9 NAME");
  char cut[5];
  check(table.getfld("NAME", cut) == 1 && std::strcmp(cut, "J\xFCrg") == 0,
        "NAME in a buffer of 5 bytes is not cut to 4 characters");
  check(table.setfld("SALARY", std::string("100.5")) == 0 && table.update() == 0,
        "update of record 9 failed");
  check(table.go_to(1) == 0 && table.go_to(9) == 0, "going back to record 9 failed");
  std::string salary;
  check(table.getfld("SALARY", salary) == 0 && std::strtod(salary.c_str(), nullptr) == 100.5,
        "record 9 SALARY after the update");
  check(table.close() == 0, "close failed");

  if (failures == 0) std::printf("cpp_client: ok\n");
  return failures == 0 ? 0 : 1;
}
