// Key files in the tool: index --ndx, dump --ndx, info --ndx, and --ndx on
// set and append, as a user meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/fixtures.h"
#include "support/ndx_disk.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Drives separate key files, which live beside the table and are named on each command with --ndx,
// unlike tags in the production index. Setup enters four records out of order, and order() reads
// them back in a key file's sequence. The tests build key files, change the table with and without
// naming them, rebuild a stale one, and check that refusals leave no record or file behind.
// NdxDisk looks into a key file without going through the tool.
class ToolKeyFiles : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  void SetUp() override {
    table_ = dir_.path("people.dbf");
    ASSERT_EQ(run({"create", table_, "NAME:C:8", "CITY:C:6", "QTY:N:5"}).status, 0);
    for (auto [name, city, qty] : {std::tuple{"CAROL", "ROME", "30"}, {"ALICE", "OSLO", "10"},
                                   {"BOB", "ROME", "20"}, {"ALICE", "BERN", "5"}}) {
      ASSERT_EQ(run({"append", table_, std::string("NAME=") + name, std::string("CITY=") + city,
                     std::string("QTY=") + qty}).status, 0);
    }
  }
  // NAME/CITY of the records in the key file's order.
  std::string order(const std::string& ndx) {
    ToolRun r = run({"dump", table_, "--ndx", ndx, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, names;
    std::getline(lines, line);  // the header row
    while (std::getline(lines, line)) {
      // NAME and CITY are the first two columns and hold no commas here, so the text up to the
      // first comma and the text between the first two are all that is needed.
      size_t first = line.find(','), second = line.find(',', first + 1);
      names += (names.empty() ? "" : " ") + line.substr(0, first) + "/" + line.substr(first + 1, second - first - 1);
    }
    return names;
  }

  test::TempDir dir_;
  std::string table_;
};

TEST_F(ToolKeyFiles, IndexBuildsAndSetAndAppendKeepThemCurrent) {
  std::string names = dir_.path("names.ndx"), qty = dir_.path("qty.ndx");
  ToolRun r = run({"index", table_, "--ndx", names, "NAME+CITY"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run({"index", table_, "--ndx", qty, "QTY"}).status, 0);
  // Byte 28 of the header is the mark that a production index exists; a key file must leave it at
  // 0.
  EXPECT_EQ(test::read_file(table_)[28], 0);  // no production index is made
  EXPECT_EQ(order(names), "ALICE/BERN ALICE/OSLO BOB/ROME CAROL/ROME");
  EXPECT_EQ(order(qty), "ALICE/BERN ALICE/OSLO BOB/ROME CAROL/ROME");

  // Both files are named because a change reaches only the key files given with it, as the reindex
  // test shows.
  ASSERT_EQ(run({"append", table_, "NAME=AARON", "CITY=ZUG", "QTY=25", "--ndx", names, "--ndx", qty}).status, 0);
  // Both of record 1's keys move: CAROL with ROME becomes ZOE with ROME at the end of the names,
  // and QTY falls from 30 to 1, ahead of 5, 10, 20 and 25.
  ASSERT_EQ(run({"set", table_, "1", "NAME=ZOE", "QTY=1", "--ndx", names, "--ndx", qty}).status, 0);
  EXPECT_EQ(order(names), "AARON/ZUG ALICE/BERN ALICE/OSLO BOB/ROME ZOE/ROME");
  EXPECT_EQ(order(qty), "ZOE/ROME ALICE/BERN ALICE/OSLO BOB/ROME AARON/ZUG");
  EXPECT_EQ(test::NdxDisk(names).walk().size(), 5u);
}

TEST_F(ToolKeyFiles, ReindexBuildsAStaleKeyFileAnew) {
  std::string names = dir_.path("names.ndx");
  ASSERT_EQ(run({"index", table_, "--ndx", names, "NAME+CITY"}).status, 0);
  ASSERT_EQ(run({"append", table_, "NAME=AARON", "CITY=ZUG"}).status, 0);  // without --ndx: left stale
  EXPECT_EQ(test::NdxDisk(names).walk().size(), 4u);
  ToolRun r = run({"reindex", table_, "--ndx", names});
  ASSERT_EQ(r.status, 0) << r.err;
  // The command gives no key expression, yet the order below is still that of NAME+CITY.
  EXPECT_EQ(r.out, table_ + ": rebuilt 0 tags and 1 key files\n");
  EXPECT_EQ(order(names), "AARON/ZUG ALICE/BERN ALICE/OSLO BOB/ROME CAROL/ROME");
}

TEST_F(ToolKeyFiles, AUniqueKeyFileRefusesARepeatedKey) {
  std::string cities = dir_.path("cities.ndx");
  // ROME is the key of records 1 and 3. The build succeeds with a warning and enters only record
  // 1.
  ToolRun built = run({"index", table_, "--ndx", cities, "CITY", "--unique"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.err.find("Duplicate key not written to index file"), std::string::npos) << built.err;
  EXPECT_EQ(order(cities), "ALICE/BERN ALICE/OSLO CAROL/ROME");  // BOB's ROME came second

  ToolRun refused = run({"append", table_, "NAME=EVE", "CITY=OSLO", "--ndx", cities});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("a unique index already holds this key (code 222)"), std::string::npos) << refused.err;
  // Being left out of a unique key file doesn't remove a record: BOB is still in the table. EVE,
  // whose key was refused at append, must not be.
  EXPECT_NE(run({"dump", table_}).out.find("BOB"), std::string::npos);
  EXPECT_EQ(run({"dump", table_}).out.find("EVE"), std::string::npos);
}

TEST_F(ToolKeyFiles, RefusedDefinitionsAndMissingFiles) {
  // An expression of a lone plus sign yields no key, and the refusal must not leave an empty file
  // behind.
  ToolRun empty = run({"index", table_, "--ndx", dir_.path("none.ndx"), "+"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("Key length too short"), std::string::npos) << empty.err;
  EXPECT_NE(empty.err.find("code 165"), std::string::npos) << empty.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path("none.ndx")));

  // These three are malformed rather than refused: a key file and a tag at once, two expressions
  // with no target, and two orders for one dump.
  EXPECT_EQ(run({"index", table_, "--ndx", dir_.path("a.ndx"), "--tag", "T", "NAME"}).status, 2);
  EXPECT_EQ(run({"index", table_, "NAME", "CITY"}).status, 2);
  EXPECT_EQ(run({"dump", table_, "--ndx", dir_.path("a.ndx"), "--tag", "T"}).status, 2);

  // The missing key file has to be noticed before the record is written, or the table would hold a
  // record that the user was told had failed. The count of 4 below confirms it.
  ToolRun missing = run({"append", table_, "NAME=X", "--ndx", dir_.path("missing.ndx")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Dos open error 002 for file"), std::string::npos) << missing.err;
  EXPECT_NE(run({"info", table_}).out.find("records        4\n"), std::string::npos);  // nothing written
}

TEST_F(ToolKeyFiles, InfoShowsTheAnchor) {
  std::string sample = dir_.path("people3_city_name.ndx");
  std::string people3 = dir_.path("people3.dbf");
  // Works on copies in the test's own directory, so the fixtures themselves are not opened by the
  // tool.
  test::write_file(people3, test::read_file(test::fixture_path("people3.dbf")));
  test::write_file(sample, test::read_file(test::fixture_path("people3_city_name.ndx")));
  ToolRun r = run({"info", people3, "--ndx", sample});
  ASSERT_EQ(r.status, 0) << r.err;
  // The figures hang together: an entry is two 4-byte numbers and the 36-byte key, 44 in all, and
  // 11 of them fit a 512-byte page. The 2048 bytes are pages 0 to 3, so page 4 is the next free
  // one.
  EXPECT_NE(r.out.find("key file       " + sample + "\n"
                       "  expression     CITY+NAME\n"
                       "  key type       C (character)\n"
                       "  key length     36\n"
                       "  entry size     44\n"
                       "  keys per page  11\n"
                       "  unique         no\n"
                       "  root page      3\n"
                       "  next free page 4\n"
                       "  size           2048 bytes\n"),
            std::string::npos)
      << r.out;
  // No q.ndx was ever made, so info must refuse.
  ToolRun numeric = run({"info", people3, "--ndx", dir_.path("q.ndx")});
  EXPECT_EQ(numeric.status, 1);
  std::string qty = dir_.path("qty.ndx");
  ASSERT_EQ(run({"index", table_, "--ndx", qty, "QTY"}).status, 0);
  ToolRun defined = run({"info", table_, "--ndx", qty});
  EXPECT_NE(defined.out.find("  key type       N (numeric, 8-byte double)\n"), std::string::npos) << defined.out;
  // Four keys fit on one page, so the root is the page right after the header page.
  EXPECT_NE(defined.out.find("  root page      1\n"), std::string::npos) << defined.out;
}

}  // namespace
}  // namespace quillbox
