// An index build's sort: every entry in key order, equal keys in record
// order, character keys as unsigned bytes, numeric keys by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/key_sort.h"
#include "platform/coding.h"

namespace quillbox {
namespace {

struct Entry {
  std::string key;
  uint32_t record;
};

// Adds the keys (record numbers from 1, in order), sorts, and gives back
// the entries as the run holds them.
std::vector<Entry> sorted_run(KeyShape shape, const std::vector<std::string>& keys) {
  KeyRun run(shape, keys.size());
  EXPECT_TRUE(run.ok());
  for (size_t i = 0; i < keys.size(); ++i) {
    run.add(static_cast<uint32_t>(i + 1), reinterpret_cast<const uint8_t*>(keys[i].data()));
  }
  run.sort();
  std::vector<Entry> out;
  for (uint32_t i = 0; i < run.size(); ++i) {
    out.push_back({std::string(reinterpret_cast<const char*>(run.key(i)), shape.length), run.record(i)});
  }
  return out;
}

std::string number(double value) {
  std::string key(8, '\0');
  put_f64(reinterpret_cast<uint8_t*>(key.data()), value);
  return key;
}

TEST(KeySort, CharacterKeysInByteOrderThenRecordOrder) {
  std::mt19937 random(7);
  // Few letters and long shared beginnings, so buckets split deep into the
  // keys and many keys repeat; bytes above 0x7F order after the rest.
  const std::string letters = "AB\xE4 ";
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) {
    std::string key = "SAME PREFIX ";
    while (key.size() < 20) key += letters[random() % letters.size()];
    if (i % 7 == 0) key[19] = static_cast<char>(0xFF);
    keys.push_back(key);
  }
  std::vector<Entry> want;
  for (size_t i = 0; i < keys.size(); ++i) want.push_back({keys[i], static_cast<uint32_t>(i + 1)});
  std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) {
    return std::memcmp(a.key.data(), b.key.data(), a.key.size()) < 0;
  });
  std::vector<Entry> got = sorted_run({false, 20}, keys);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].key, want[i].key) << i;
    ASSERT_EQ(got[i].record, want[i].record) << i;
  }
}

TEST(KeySort, NumericKeysByValue) {
  const std::vector<double> values = {3.5, -1e300, 0.0, -2.25, 1e-300, 42.0, -0.5, 3.5, 1e300, -2.25, 7.0};
  std::vector<std::string> keys;
  for (double v : values) keys.push_back(number(v));
  std::vector<Entry> got = sorted_run({true, 8}, keys);
  const std::vector<std::pair<double, uint32_t>> want = {
      {-1e300, 2}, {-2.25, 4}, {-2.25, 10}, {-0.5, 7}, {0.0, 3}, {1e-300, 5},
      {3.5, 1},    {3.5, 8},   {7.0, 11},   {42.0, 6}, {1e300, 9}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(get_f64(reinterpret_cast<const uint8_t*>(got[i].key.data())), want[i].first) << i;
    EXPECT_EQ(got[i].record, want[i].second) << i;
  }
}

TEST(KeySort, NoKeysAndOneKey) {
  EXPECT_TRUE(sorted_run({false, 4}, {}).empty());
  std::vector<Entry> one = sorted_run({false, 4}, {"ABCD"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].key, "ABCD");
  EXPECT_EQ(one[0].record, 1u);
}

TEST(KeySort, KeysLongerThanAnyBuiltAreNotHeld) {
  EXPECT_FALSE(KeyRun(KeyShape{false, kMaxKeyLength + 1}, 10).ok());
}

}  // namespace
}  // namespace quillbox
