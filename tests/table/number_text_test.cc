// Numbers read as text must come out exactly as reading them with strtod (or
// strtol) and printing them with "%-*.*f" (or "%-ld") would give them, also
// where getfld takes a shortcut for numbers already in printed shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "class/methods.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

// Two ways to print, chosen by shape. With decimals, or wider than 9, the number goes through a
// double and is padded on the right to width + 1: "12.50" in N(8,2) gives "12.50" and four blanks.
// Otherwise it goes through a long without padding: "007" in N(5,0) gives "7".
std::string reference(const std::string& stored, int width, int decimals) {
  char text[400];
  // Up to nine characters fit even a 32-bit long, so the strtol branch can't overflow.
  if (decimals != 0 || width > 9) {
    std::snprintf(text, sizeof text, "%-*.*f", width + 1, decimals, std::strtod(stored.c_str(), nullptr));
  } else {
    std::snprintf(text, sizeof text, "%-ld", std::strtol(stored.c_str(), nullptr, 10));
  }
  return text;
}

struct Shape {
  int width;
  int decimals;
};

TEST(NumberText, MatchesStrtodAndPrintfForEveryShape) {
  // N(9,0) and N(10,0) lie on either side of the switch from strtol to strtod.
  const Shape shapes[] = {{5, 0}, {9, 0}, {10, 0}, {12, 0}, {8, 2}, {10, 2}, {20, 4}, {20, 15}, {3, 1}};
  // Texts that aren't plain numbers count too: "abc" reads as 0, "12ab" as 12, and "1e3" as 1000
  // with strtod but 1 with strtol.
  std::vector<std::string> samples = {
      "", " ", "0", "-0", "00", "007", "7", "-7", "+7", "12.5", "12.50", "-0.00", "0.00", ".50",
      "-.5", "1.", "1e3", "1.5e2", "abc", "12ab", "  -12.34", "-123456789012345", "123456789012345.6",
      "9999999.99", "-1234.50", "0.10", "1 2", "--1", "1.234", "123456789.12", "99999999999999999999"};
  // The fixed seed gives the same samples in each run.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    if (random() % 3 == 0) s += '-';
    int integer_digits = static_cast<int>(random() % 17);
    for (int d = 0; d < integer_digits; ++d) s += static_cast<char>('0' + random() % 10);
    if (random() % 2) {
      s += '.';
      int fraction = static_cast<int>(random() % 6);
      for (int d = 0; d < fraction; ++d) s += static_cast<char>('0' + random() % 10);
    }
    samples.push_back(s);
  }

  for (const Shape& shape : shapes) {
    test::TempDir dir;
    test::TableSpec spec;
    spec.fields = {{"N", 'N', static_cast<uint8_t>(shape.width), static_cast<uint8_t>(shape.decimals)}};
    std::vector<std::string> stored;
    for (const std::string& sample : samples) {
      // Besides skipping what the field can't hold, this keeps the unsigned subtraction below from
      // wrapping around.
      if (sample.size() > static_cast<size_t>(shape.width)) continue;
      std::string right_justified = std::string(shape.width - sample.size(), ' ') + sample;
      stored.push_back(right_justified);
      spec.records.push_back(test::record(spec, {right_justified}));
    }
    test::write_table(dir.path("n.dbf"), spec);
    vellumData table;
    ASSERT_EQ(vellum_open(&table, dir.path("n.dbf").c_str()), 0);
    char value[400];
    // Reads follow record order, so the n-th read belongs to the n-th stored text.
    for (const std::string& text : stored) {
      ASSERT_EQ(vellum_read(&table), 0);
      ASSERT_EQ(vellum_getfld(&table, "N", value), 0);
      EXPECT_EQ(value, reference(text, shape.width, shape.decimals))
          << "stored '" << text << "' in N(" << shape.width << "," << shape.decimals << ")";
    }
    vellum_close(&table);
  }
}

}  // namespace
}  // namespace quillbox
