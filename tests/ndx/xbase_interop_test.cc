// An independent reader, Perl's XBase::Index (Debian's libdbd-xbase-perl),
// walks key files after this library changed them: the samples Xbase64 made,
// after appends and key-changing updates through the class, and key files this
// library defined and built. Each must hold one entry per record with the
// record's key, in key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/commands.h"
#include "support/field_bytes.h"
#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

// The key is printed in a form that cannot break the line format: character keys as hex digits, so
// a tab or line end inside a key does no harm, and numbers with 17 significant digits, enough for
// strtod to get the same double back.
const char* kWalkScript =
    "use strict; use XBase::Index;\n"
    "my ($file, $numeric) = @ARGV;\n"
    "my $idx = XBase::Index->new($file) or die XBase::Index->errstr;\n"
    "$idx->prepare_select;\n"
    "while (my ($key, $val) = $idx->fetch) {\n"
    "  print \"$val\\t\", ($numeric ? sprintf('%.17g', $key) : unpack('H*', $key)), \"\\n\";\n"
    "}\n";

struct Walked {
  uint32_t record;
  std::string key;  // hex bytes, or the number as Perl printed it
};

// The expected keys are read from the table anew for each comparison, so one and the same check
// serves before and after changes.
class XBaseKeyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test body from running, so no test sees the empty
    // script_ and table_path_.
    if (!test::xbase_index_installed()) GTEST_SKIP() << "XBase::Index is not installed";
    table_path_ = dir_.path("people3.dbf");
    test::write_file(table_path_, test::read_file(test::fixture_path("people3.dbf")));
    script_ = dir_.write("walk.pl", kWalkScript);
  }

  std::vector<Walked> perl_walk(const std::string& ndx, bool numeric) {
    std::istringstream lines(test::command_output("perl " + script_ + " " + ndx + " " + (numeric ? "1" : "0")));
    std::vector<Walked> entries;
    std::string line;
    while (std::getline(lines, line)) {
      size_t tab = line.find('\t');
      // A line of 12, a tab and 4142 becomes record 12 with key "4142". A line that does not begin
      // with a number makes stoul throw, which fails the test.
      entries.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, tab))), line.substr(tab + 1)});
    }
    return entries;
  }

  // The key of every record of the table as it now stands: the fields' bytes
  // one behind the other, or the value of SALARY.
  std::vector<std::string> record_keys(const std::vector<const char*>& fields) {
    vellumData table;
    EXPECT_EQ(vellum_open(&table, table_path_.c_str()), 0);
    // Element 0 is a filler, since record numbers start at 1: keys[r] belongs to record r and
    // size() - 1 is the record count.
    std::vector<std::string> keys(1);
    for (uint32_t r = 1; r <= table.record_count(); ++r) {
      EXPECT_EQ(vellum_go_to(&table, static_cast<int32_t>(r)), 0);
      std::string key;
      for (const char* field : fields) key += test::field_bytes(table, field);
      keys.push_back(key);
    }
    vellum_close(&table);
    return keys;
  }

  // One entry per record, with its key, in key order.
  void expect_walk_matches(const std::string& ndx, const std::vector<const char*>& fields) {
    SCOPED_TRACE(ndx);
    bool numeric = fields.size() == 1 && std::string(fields[0]) == "SALARY";
    std::vector<std::string> keys = record_keys(fields);
    std::vector<Walked> entries = perl_walk(ndx, numeric);
    ASSERT_EQ(entries.size(), keys.size() - 1);
    // Equal counts, numbers in range and no number twice together prove that no record is missing.
    // With three records, entries 1, 2, 2 have the right count but stop at the second 2.
    std::vector<bool> seen(keys.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint32_t r = entries[i].record;
      ASSERT_TRUE(r >= 1 && r < keys.size() && !seen[r]) << "record " << r;
      seen[r] = true;
      if (numeric) {
        EXPECT_EQ(std::strtod(entries[i].key.c_str(), nullptr), std::strtod(keys[r].c_str(), nullptr)) << "record " << r;
        if (i > 0) {
          EXPECT_LE(std::strtod(entries[i - 1].key.c_str(), nullptr), std::strtod(entries[i].key.c_str(), nullptr));
        }
      } else {
        EXPECT_EQ(entries[i].key, test::hex(keys[r])) << "record " << r;
        if (i > 0) {
          // Two hex digits per byte, with 0 to 9 sorting before a to f, keep the order of the
          // bytes, so comparing the hex text compares the keys. Equal neighbours are allowed.
          EXPECT_LE(entries[i - 1].key, entries[i].key);
        }
      }
    }
  }

  // Appends and key-changing updates through the class, the given key files open.
  void change_records(const std::vector<std::string>& key_files, int appends, int updates) {
    vellumData table;
    ASSERT_EQ(vellum_open(&table, table_path_.c_str()), 0);
    for (const std::string& ndx : key_files) ASSERT_EQ(open_key_file(table, ndx.c_str()), 0);
    std::mt19937 random(77);
    auto fill = [&] {
      static const char* cities[] = {"Graz", "Cork", "Nancy", "Dijon", "", "Zwolle", "Aarhus"};
      test::put_field(table, "NAME", "P" + std::to_string(random() % 500));
      test::put_field(table, "CITY", cities[random() % 7]);
      // The cast comes before the subtraction, since the generator's type is unsigned and would
      // wrap below zero. A remainder of 49988 gives -12 and the text "-12.25"; the whole numbers
      // run from -50000 to 149999.
      test::put_field(table, "SALARY", std::to_string(static_cast<int>(random() % 200000) - 50000) + ".25");
    };
    // Each pass does one append or one update. While both remain, about one pass in three is an
    // update; once one kind is used up, the other fills the rest.
    for (int appended = 0, updated = 0; appended < appends || updated < updates;) {
      if (updated < updates && (appended == appends || random() % 3 == 0)) {
        ++updated;
        // The count is read anew, so records appended in this run can be chosen too. It is also
        // the divisor, so an update needs a table with at least one record.
        ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(1 + random() % table.record_count())), 0);
        fill();
        ASSERT_EQ(vellum_update(&table), 0);
      } else {
        ++appended;
        fill();
        ASSERT_EQ(vellum_write(&table), 0);
      }
    }
    vellum_close(&table);
  }

  std::string copy_sample(const std::string& name) {
    std::string path = dir_.path(name);
    test::write_file(path, test::read_file(test::fixture_path(name)));
    return path;
  }

  test::TempDir dir_ = test::TempDir::in_memory();
  std::string table_path_, script_;
};

// Checks the script and the comparison on files the library has not changed, against keys read
// from the table.
TEST_F(XBaseKeyFiles, SamplesAsMadeWalkAsTheirManifestsSay) {
  expect_walk_matches(copy_sample("people3_name.ndx"), {"NAME"});
  expect_walk_matches(copy_sample("people3_salary.ndx"), {"SALARY"});
  expect_walk_matches(copy_sample("people3_city_name.ndx"), {"CITY", "NAME"});
}

// All three key files are open at once, so one append or update has to reach each of them.
TEST_F(XBaseKeyFiles, SamplesKeptCurrentThroughAppendsAndUpdates) {
  std::string name = copy_sample("people3_name.ndx");
  std::string salary = copy_sample("people3_salary.ndx");
  std::string city_name = copy_sample("people3_city_name.ndx");
  change_records({name, salary, city_name}, 300, 150);
  expect_walk_matches(name, {"NAME"});
  expect_walk_matches(salary, {"SALARY"});
  expect_walk_matches(city_name, {"CITY", "NAME"});
}

// The first walks judge the build alone, since the table grows before the key files exist; the
// second walks judge the upkeep through later changes.
TEST_F(XBaseKeyFiles, KeyFilesWeDefineBuildAndKeep) {
  change_records({}, 400, 0);  // enough records for three levels of CITY+NAME
  {
    vellumData table;
    ASSERT_EQ(vellum_open(&table, table_path_.c_str()), 0);
    ASSERT_EQ(define_key_file(table, dir_.path("name.ndx").c_str(), "NAME"), 0);
    ASSERT_EQ(define_key_file(table, dir_.path("salary.ndx").c_str(), "SALARY"), 0);
    ASSERT_EQ(define_key_file(table, dir_.path("city_name.ndx").c_str(), "CITY+NAME"), 0);
    vellum_close(&table);
  }
  expect_walk_matches(dir_.path("name.ndx"), {"NAME"});
  expect_walk_matches(dir_.path("salary.ndx"), {"SALARY"});
  expect_walk_matches(dir_.path("city_name.ndx"), {"CITY", "NAME"});
  change_records({dir_.path("name.ndx"), dir_.path("salary.ndx"), dir_.path("city_name.ndx")}, 200, 200);
  expect_walk_matches(dir_.path("name.ndx"), {"NAME"});
  expect_walk_matches(dir_.path("salary.ndx"), {"SALARY"});
  expect_walk_matches(dir_.path("city_name.ndx"), {"CITY", "NAME"});
}

}  // namespace
}  // namespace quillbox
