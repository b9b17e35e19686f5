// quillbox index, dump --tag and the tags in info, as a user meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Builds tags through the command line on a small table and reads their effect back through dump,
// info and the files' bytes. order() turns a dump that follows a tag into one short string, so a
// test can state the whole expected sequence. The tests cover keys kept current by later changes,
// unique tags, and refusals that must not alter a byte.
class ToolIndex : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  void SetUp() override {
    table_ = dir_.path("people.dbf");
    ASSERT_EQ(run({"create", table_, "NAME:C:8", "CITY:C:6", "QTY:N:5", "OK:L"}).status, 0);
    // Records 2 and 4 agree in NAME and QTY and differ in CITY. That gives single-field tags a
    // repeated key and lets a key of two fields tell the records apart.
    for (auto [name, city, qty] : {std::tuple{"CAROL", "ROME", "30"}, {"ALICE", "OSLO", "10"},
                                   {"BOB", "ROME", "20"}, {"ALICE", "BERN", "10"}}) {
      ASSERT_EQ(run({"append", table_, std::string("NAME=") + name, std::string("CITY=") + city,
                     std::string("QTY=") + qty}).status, 0);
    }
  }
  // NAME and CITY of the records in the tag's order, one "NAME/CITY" per record.
  std::string order(const std::string& tag) {
    ToolRun r = run({"dump", table_, "--tag", tag, "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, names;
    std::getline(lines, line);  // the header row
    while (std::getline(lines, line)) {
      // Splits at the first two commas, which holds because NAME and CITY lead the row and none of
      // the values used here needs quoting. For ALICE,OSLO,10 the commas are at 5 and 10, so CITY
      // is the four characters from 6.
      size_t first = line.find(','), second = line.find(',', first + 1);
      names += (names.empty() ? "" : " ") + line.substr(0, first) + "/" + line.substr(first + 1, second - first - 1);
    }
    return names;
  }

  test::TempDir dir_;
  std::string table_;
};

TEST_F(ToolIndex, IndexCreatesTheProductionFileAndDumpFollowsTheTag) {
  ToolRun r = run({"index", table_, "--tag", "names", "NAME"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(table_)[28], 1);  // the header marks the production file
  ASSERT_EQ(run({"index", table_, "--tag", "CITYNAME", "CITY+NAME"}).status, 0);
  // The two ALICE keys are equal, and they come out in record order: OSLO is record 2, BERN record
  // 4.
  EXPECT_EQ(order("NAMES"), "ALICE/OSLO ALICE/BERN BOB/ROME CAROL/ROME");
  EXPECT_EQ(order("cityname"), "ALICE/BERN ALICE/OSLO BOB/ROME CAROL/ROME");

  // Later changes through the tool keep the tags current.
  ASSERT_EQ(run({"append", table_, "NAME=AARON", "CITY=ZUG"}).status, 0);
  // Record 1 was CAROL, so its key has to leave its old place and go to the end.
  ASSERT_EQ(run({"set", table_, "1", "NAME=ZOE"}).status, 0);
  EXPECT_EQ(order("NAMES"), "AARON/ZUG ALICE/OSLO ALICE/BERN BOB/ROME ZOE/ROME");

  ToolRun info = run({"info", table_});
  EXPECT_NE(info.out.find("tags           2\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  NAMES       C    no     NAME\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  CITYNAME    C    no     CITY+NAME\n"), std::string::npos) << info.out;
}

TEST_F(ToolIndex, UniqueTagsKeepTheFirstRecordAndRefuseRepeats) {
  // QTY 10 occurs in records 2 and 4. Building the tag still succeeds, with a warning, and leaves
  // record 4 out, while a later append that repeats a key is refused outright.
  ToolRun r = run({"index", table_, "--tag", "BYQTY", "QTY", "--unique"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Duplicate key not written to index file"), std::string::npos);
  EXPECT_EQ(order("BYQTY"), "ALICE/OSLO BOB/ROME CAROL/ROME");
  EXPECT_NE(run({"info", table_}).out.find("  BYQTY       N    yes    QTY\n"), std::string::npos);
  EXPECT_EQ(run({"append", table_, "NAME=EVE", "QTY=20"}).status, 1);
}

// A command that ends in a refusal leaves every byte of the table's files as
// it was: no production file made for a tag that is refused, no header stamp.
TEST_F(ToolIndex, RefusedCommandsWriteNothing) {
  auto files = [&] {
    return std::make_pair(test::read_file(table_), test::read_file(dir_.path("people.mdx")));
  };
  auto before = files();
  // The first list spells out its type because the loop deduces the element type from it; the bare
  // braces after it then convert. Every command here has at least four words, so args[3] can label
  // a failure.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"index", table_, "--tag", "1BAD", "NAME"}, {"index", table_, "--tag", "FLAGS", "OK"},
        {"index", table_, "--tag", "NOPE", "MISSING"}, {"set", table_, "2", "QTY=abc"}}) {
    ToolRun r = run(args);
    EXPECT_EQ(r.status, 1) << args[3] << ": " << r.err;
    EXPECT_TRUE(files() == before) << args[3];
    // No tag has been accepted so far, so the index file must not even exist.
    EXPECT_FALSE(std::filesystem::exists(dir_.path("people.mdx"))) << args[3];
  }
  // All four NAME and CITY pairs differ, so the unique tag builds without leaving a record out.
  ASSERT_EQ(run({"index", table_, "--tag", "BYNAME", "NAME+CITY", "--unique"}).status, 0);
  // Taken anew, because the accepted tag has just created the index file and changed the table's
  // header.
  before = files();
  // BOB with ROME is already record 3, so both the append and the change to record 1 would repeat
  // a key. The others ask for a tag name in use, an invalid name, and the removal of a tag that
  // isn't there.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"append", table_, "NAME=BOB", "CITY=ROME"}, {"set", table_, "1", "NAME=BOB", "CITY=ROME"},
        {"index", table_, "--tag", "byname", "CITY"}, {"index", table_, "--tag", "1BAD", "NAME"},
        {"index", table_, "--delete-tag", "NOPE"}}) {
    ToolRun r = run(args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[2] << ": " << r.err;
    EXPECT_TRUE(files() == before) << args[0] << " " << args[2];
  }
}

TEST_F(ToolIndex, RefusalsAndMistakes) {
  ToolRun r = run({"index", table_, "--tag", "FLAGS", "OK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't make logical field part of a key"), std::string::npos) << r.err;
  // A command line that lacks a needed option ends with 2; one that is complete but clashes with
  // the table, as below, ends with 1.
  EXPECT_EQ(run({"index", table_, "NAME"}).status, 2);  // no --tag
  ASSERT_EQ(run({"index", table_, "--tag", "NAMES", "NAME"}).status, 0);
  EXPECT_EQ(run({"index", table_, "--tag", "names", "CITY"}).status, 1);  // name in use
  r = run({"dump", table_, "--tag", "MISSING"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no tag MISSING"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
