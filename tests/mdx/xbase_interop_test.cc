// An independent reader, Perl's XBase::Index (Debian's libdbd-xbase-perl),
// walks the tags of an .mdx this library built and then maintained through
// appends and updates, and finds the same keys and record numbers. It hands
// keys back as the stored bytes, so the numeric tag (8-byte doubles) compares
// byte for byte as well: same order, same records.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/xbase_index.h"

namespace quillbox {
namespace {

TEST(XBaseInterop, PerlWalksOurTagsWithTheSameKeysAndRecords) {
  if (!test::xbase_index_installed()) {
    GTEST_SKIP() << "Perl's XBase::Index (Debian package libdbd-xbase-perl) is not installed";
  }
  test::TempDir dir;
  test::TableSpec spec;
  spec.fields = {{"NAME", 'C', 20}, {"CITY", 'C', 10}, {"QTY", 'N', 8, 2}};
  std::mt19937 random(11);
  auto name = [&] { return "P" + std::to_string(random() % 100000); };
  auto city = [&] { return std::string(1, static_cast<char>('A' + random() % 20)) + "TOWN"; };
  for (int i = 0; i < 200; ++i) spec.records.push_back(test::record(spec, {name(), city(), std::to_string(i % 13)}));
  std::string path = dir.path("people.dbf");
  test::write_table(path, spec);

  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(production_mdx_create(table), 0);
  ASSERT_EQ(tag_create(table, "NAMES", "NAME"), 0);
  ASSERT_EQ(tag_create(table, "CITYNAME", "CITY+NAME"), 0);
  ASSERT_EQ(tag_create(table, "BYQTY", "QTY"), 0);
  for (int i = 0; i < 800; ++i) {
    if (i % 4 == 3) { ASSERT_EQ(vellum_go_to(&table, 1 + random() % table.record_count()), 0); }
    test::put_field(table, "NAME", name());
    test::put_field(table, "CITY", city());
    test::put_field(table, "QTY", std::to_string(random() % 5000) + ".25");
    ASSERT_EQ(i % 4 == 3 ? vellum_update(&table) : vellum_write(&table), 0);
  }
  vellum_close(&table);

  test::MdxDisk disk(dir.path("people.mdx"));
  for (int t = 0; t < 3; ++t) ASSERT_EQ(disk.walk(disk.tag(t)).size(), 800u);
  EXPECT_TRUE(test::xbase_walks_like_disk(dir.path("people.mdx")));
}

}  // namespace
}  // namespace quillbox
