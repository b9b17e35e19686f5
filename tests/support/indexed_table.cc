#include "support/indexed_table.h"

#include <cstring>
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

::testing::AssertionResult holds_every_record_in_order(const MdxDisk& disk, int tag_index,
                                                       uint32_t records) {
  DiskTag tag = disk.tag(tag_index);
  std::vector<DiskEntry> entries = disk.walk(tag);
  std::vector<int> seen(records + 1, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DiskEntry& e = entries[i];
    if (e.record < 1 || e.record > records || ++seen[e.record] > 1) {
      return ::testing::AssertionFailure() << tag.name << ": entry " << i << " for record " << e.record;
    }
    if (i == 0) continue;
    const std::string& before = entries[i - 1].key;
    bool in_order = tag.key_type == 'N'
                        ? get_f64(reinterpret_cast<const uint8_t*>(before.data())) <=
                              get_f64(reinterpret_cast<const uint8_t*>(e.key.data()))
                        : std::memcmp(before.data(), e.key.data(), before.size()) <= 0;
    if (!in_order) return ::testing::AssertionFailure() << tag.name << ": entry " << i << " out of order";
  }
  if (entries.size() != records) {
    return ::testing::AssertionFailure() << tag.name << ": " << entries.size() << " entries for "
                                         << records << " records";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillbox::test
