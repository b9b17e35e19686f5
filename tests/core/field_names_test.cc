// Fields by name: letter case aside, the first field of a repeated name,
// nothing for a name no field has, whatever field a lookup tries first.
#include <gtest/gtest.h>

#include <string>

#include "core/field_names.h"

namespace quillbox {
namespace {

TEST(FieldNames, FindsEachNameWhateverItsCase) {
  FieldNames names;
  const char* fields[] = {"NAME", "CITY", "Amount", "NAME", "", "X_1", "ELEVENCHARS"};
  for (uint32_t i = 0; i < std::size(fields); ++i) names.add(fields[i], i);
  struct Case {
    const char* name;
    int64_t index;
  };
  const Case cases[] = {
      {"NAME", 0},   {"name", 0},  {"nAmE", 0},      {"city", 1},  {"AMOUNT", 2},
      {"x_1", 5},    {"", 4},      {"elevenchars", 6}, {"NAM", -1}, {"NAMES", -1},
      {"CITY ", -1}, {"ELEVENCHARSX", -1}, {"\xC4NAME", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names.find(c.name), c.index) << "'" << c.name << "'";
    // Guesses near any field, right or wrong (the second NAME among them),
    // change nothing.
    for (uint32_t last = 0; last <= std::size(fields); ++last) {
      EXPECT_EQ(names.find_near(c.name, last), c.index) << "'" << c.name << "', near " << last;
    }
    EXPECT_EQ(names.find_near(c.name, UINT32_MAX), c.index) << "'" << c.name << "', near none";
  }
}

TEST(FieldNames, HoldsManyFieldsAndStartsEmpty) {
  FieldNames names;
  EXPECT_EQ(names.find("A"), -1);
  for (uint32_t i = 0; i < 1000; ++i) names.add(("F" + std::to_string(i)).c_str(), i);
  for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(names.find(("f" + std::to_string(i)).c_str()), i);
  names.clear();
  EXPECT_EQ(names.find("F1"), -1);
}

}  // namespace
}  // namespace quillbox
