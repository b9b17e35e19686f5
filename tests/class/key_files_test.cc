// Key files on a table the class opened: a client adds them to a vellum
// object's indexes through the engine, and the nine methods, called through
// the object runtime, then position them and keep them current.
#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>
#include <quillbox/vellum.hpp>

#include "support/fixtures.h"
#include "support/ndx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

TEST(KeyFilesThroughTheClass, MovesPositionThemWritesKeepThemCurrent) {
  test::TempDir dir;
  std::string path = dir.path("people3.dbf");
  std::string names = dir.path("names.ndx");
  test::write_file(path, test::read_file(test::fixture_path("people3.dbf")));
  test::write_file(names, test::read_file(test::fixture_path("people3_name.ndx")));

  Vellum table;
  ASSERT_EQ(table.open(path.c_str()), 0);
  KeyFileId by_name, by_city;
  ASSERT_EQ(open_key_file(table.data(), names.c_str(), &by_name), 0);
  ASSERT_EQ(define_key_file(table.data(), dir.path("cities.ndx").c_str(), "CITY", &by_city), 0);

  // go_to positions every key file on the record's own entry: stepping from
  // there gives the records that follow in key order.
  ASSERT_EQ(table.go_to(2), 0);  // Noah Keller, followed by record 10 of the same name
  EXPECT_EQ(next_key(table.data(), by_name), 10);
  EXPECT_EQ(next_key(table.data(), by_name), 11);  // Søren Roth

  ASSERT_EQ(table.setfld("NAME", "Aaron Abel"), 0);
  ASSERT_EQ(table.setfld("CITY", "Aachen"), 0);
  ASSERT_EQ(table.write(), 0);  // record 13
  ASSERT_EQ(table.go_to(7), 0);
  ASSERT_EQ(table.setfld("NAME", "Zora Zander"), 0);
  ASSERT_EQ(table.update(), 0);
  std::string key;
  ASSERT_EQ(build_key(table.data(), by_name, key), 0);
  EXPECT_EQ(key, "Zora Zander         ");

  std::vector<TagEntry> entries;
  ASSERT_TRUE(key_entries(table.data(), by_name, entries));
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries.front().record, 13);
  EXPECT_EQ(entries.back().record, 7);
  ASSERT_TRUE(key_entries(table.data(), by_city, entries));
  EXPECT_EQ(entries[1].record, 13);  // after record 3's blank city
  ASSERT_EQ(table.close(), 0);

  // Closed with the table: the names name nothing any more.
  EXPECT_EQ(search_key(table.data(), by_name, "", kKeyAtLeast), -1);
  EXPECT_EQ(close_key_file(table.data(), by_name), kInvalidHandle);
  EXPECT_EQ(test::NdxDisk(names).walk().size(), 13u);
  EXPECT_EQ(test::NdxDisk(dir.path("cities.ndx")).walk().size(), 13u);
}

}  // namespace
}  // namespace quillbox
