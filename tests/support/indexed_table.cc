#include "support/indexed_table.h"

#include <cstdlib>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"

namespace quillbox::test {

TableSpec indexed_spec(int records) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 8}, {"CITY", 'C', 6}, {"QTY", 'N', 5}};
  const char* cities[] = {"ROME", "OSLO", "BERN", "LIMA", "KYIV"};
  for (int i = 0; i < records; ++i) {
    spec.records.push_back(record(spec, {"N" + std::to_string((i * 7919) % 97), cities[i % 5],
                                         std::to_string((i * 31) % 23 - 5)}));
  }
  return spec;
}

void create_names_and_groups_table(const std::string& path, int name_width, int group_width,
                                   uint8_t memo_layout) {
  std::string problem;
  ASSERT_EQ(create_table(path.c_str(), {{"NAME", 'C', name_width}, {"GRP", 'N', group_width}, {"NOTE", 'M', 10}},
                         problem, NewMemoFile{memo_layout, 512}),
            0)
      << problem;
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(production_mdx_create(table), 0);
  set_create_unique(true);
  ASSERT_EQ(tag_create(table, "NAMES", "NAME"), 0);
  set_create_unique(false);
  ASSERT_EQ(tag_create(table, "GROUPS", "GRP"), 0);
  ASSERT_EQ(vellum_close(&table), 0);
}

std::string open_indexed_table(const TempDir& dir, vellumData& table, int records) {
  std::string path = dir.path("people.dbf");
  write_table(path, indexed_spec(records));
  EXPECT_EQ(vellum_open(&table, path.c_str()), 0);
  EXPECT_EQ(production_mdx_create(table), 0);
  EXPECT_EQ(tag_create(table, "NAMES", "NAME"), 0);
  EXPECT_EQ(tag_create(table, "CITYNAME", "CITY+NAME"), 0);
  EXPECT_EQ(tag_create(table, "BYQTY", "QTY"), 0);
  return path;
}

::testing::AssertionResult holds_the_records(const MdxDisk& disk, int tag_index,
                                             const std::string& table_path) {
  std::vector<uint8_t> table = read_file(table_path);
  const uint32_t count = get_u32(table.data() + 4);
  const size_t start = get_u16(table.data() + 8), length = get_u16(table.data() + 10);
  const std::string name = disk.tag(tag_index).name;
  std::vector<std::string> keys;
  for (uint32_t r = 0; r < count; ++r) {
    std::string bytes(reinterpret_cast<const char*>(table.data()) + start + r * length, length);
    if (name == "NAMES") keys.push_back(bytes.substr(1, 8));
    if (name == "CITYNAME") keys.push_back(bytes.substr(9, 6) + bytes.substr(1, 8));
    if (name == "BYQTY") {
      uint8_t sum[8];
      put_f64(sum, std::strtod(bytes.substr(15, 5).c_str(), nullptr));
      keys.emplace_back(reinterpret_cast<const char*>(sum), 8);
    }
  }
  return tag_holds(disk, tag_index, keys);
}

}  // namespace quillbox::test
