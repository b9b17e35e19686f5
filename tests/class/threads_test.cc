// What the public headers promise about threads: once the runtime's classes
// are made, objects on different tables may be used from different threads
// at the same time, and ids may be asked for from several threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quillbox/vellum.hpp"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

constexpr int kThreads = 4;
constexpr int32_t kRecords = 12;  // people3.dbf

// Rewrites every record's ID a few times, reading each back; the number of
// values that did not come back as written.
int rewrite_ids(const std::string& path, int thread) {
  Vellum table;
  if (table.open(path.c_str()) != 0) return 1;
  int mismatches = 0;
  for (int round = 0; round < 5; ++round) {
    for (int32_t record = 1; record <= kRecords; ++record) {
      std::string id = std::to_string(thread * 1000 + round * 100 + record);
      mismatches += table.go_to(record) != 0 || table.setfld("ID", id) != 0 || table.update() != 0;
      mismatches += table.go_to(record) != 0 || std::stoi(table.getfld("ID")) != std::stoi(id);
    }
  }
  mismatches += table.close() != 0;
  return mismatches;
}

TEST(Threads, ObjectsOnDifferentTablesWorkSideBySide) {
  ASSERT_NE(vellumNewClass(vellum_MajorVersion, vellum_MinorVersion), nullptr);
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back(dir.path("people" + std::to_string(t) + ".dbf"));
    std::filesystem::copy_file(test::fixture_path("people3.dbf"), paths.back());
  }
  std::vector<int> mismatches(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { mismatches[t] = rewrite_ids(paths[t], t); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));

  // Each table holds its own thread's last round.
  for (int t = 0; t < kThreads; ++t) {
    Vellum table;
    ASSERT_EQ(table.open(paths[t].c_str()), 0);
    ASSERT_EQ(table.go_to(kRecords), 0);
    EXPECT_EQ(std::stoi(table.getfld("ID")), t * 1000 + 400 + kRecords) << paths[t];
  }
}

TEST(Threads, IdsAskedForFromSeveralThreadsAreOneId) {
  std::vector<std::vector<somId>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 500; ++n) {
        ids[t].push_back(somIdFromString(("thread id " + std::to_string(n)).c_str()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
  EXPECT_STREQ(*ids[0][7], "thread id 7");
}

}  // namespace
}  // namespace quillbox
