// quillbox import: all rows or none, each refusal naming its row and field.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Runs imports of CSV and JSON-lines files against a table that has a memo file and a unique tag,
// and checks that a good file is appended whole and a bad one leaves no trace. people() builds the
// starting table and files() takes a byte copy of its three files, so a test can compare the state
// before and after a refusal. Exit status 1 stands for refused data and 2 for a wrong command
// line.
class Import : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }

  // A table with a memo file, a unique tag and two records: every kind of
  // file an import changes.
  std::string people() {
    std::string path = dir_.path("people.dbf");
    // EXPECT is used rather than ASSERT because a fatal assertion can't stand in a function that
    // returns a value.
    EXPECT_EQ(run({"create", path, "ID:N:5", "NAME:C:12", "BORN:D", "OK:L", "NOTE:M"}).status, 0);
    EXPECT_EQ(run({"index", path, "--tag", "ID", "ID", "--unique"}).status, 0);
    EXPECT_EQ(run({"append", path, "ID=1", "NAME=Ada", "NOTE=first"}).status, 0);
    EXPECT_EQ(run({"append", path, "ID=2", "NAME=Alan"}).status, 0);
    return path;
  }

  std::vector<std::vector<uint8_t>> files(const std::string& table) {
    // Cuts the last four characters, so the path must end in an extension of that length:
    // people.dbf gives people.dbt and people.mdx.
    std::string stem = table.substr(0, table.size() - 4);
    return {test::read_file(table), test::read_file(stem + ".dbt"), test::read_file(stem + ".mdx")};
  }

  test::TempDir dir_;
};

TEST_F(Import, RowsOfBothFormatsAreAppended) {
  std::string t = people();
  // Header names match in any case, a date may carry dashes, and a quoted value may hold a comma
  // or a line break, so the first row spans two lines of the file. The empty values of the second
  // row leave their fields blank.
  std::string csv = dir_.write("more.csv",
                               "id,Name,BORN,OK,NOTE\r\n"
                               "3,\"Berg, Anna\",1999-12-31,true,\"two\nlines\"\r\n"
                               "4,J\xC3\xBCrgen,,,\r\n");
  ToolRun r = run({"import", t, csv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 records imported (3 to 4)\n");
  // Covers a plain object, a blank line that is skipped, and the shape dump writes, with the
  // values under "fields". The recno 9 given there has no effect: the row becomes record 6, the
  // next free one.
  std::string jsonl = dir_.write("more.jsonl",
                                 "{\"ID\":5,\"NAME\":\"Zo\\u00eb\",\"OK\":false,\"BORN\":null}\n"
                                 "\n"
                                 "{\"recno\":9,\"deleted\":false,\"fields\":{\"ID\":6,\"BORN\":\"20000229\"}}\n");
  r = run({"import", t, jsonl});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 records imported (5 to 6)\n");

  EXPECT_EQ(run({"dump", t, "--format", "csv", "--deleted", "skip"}).out,
            "ID,NAME,BORN,OK,NOTE\r\n"
            "1,Ada,,,first\r\n"
            "2,Alan,,,\r\n"
            "3,\"Berg, Anna\",19991231,T,\"two\nlines\"\r\n"
            "4,J\xC3\xBCrgen,,,\r\n"
            "5,Zo\xC3\xAB,,F,\r\n"
            "6,,20000229,,\r\n");
  EXPECT_EQ(run({"check", t}).status, 0);
}

TEST_F(Import, ARefusedRowWritesNothing) {
  std::string t = people();
  struct Case {
    const char* name;
    const char* content;
    const char* message;
  };
  const Case cases[] = {
      {"date.csv", "ID,BORN\n3,19990101\n4,20230229\n", "row 2 (line 3), field BORN: Value 20230229 is not a date"},
      {"number.csv", "ID,NAME\n3,a\n123456,b\n", "row 2 (line 3), field ID: Value 123456 does not fit field ID"},
      {"logical.jsonl", "{\"ID\":3,\"OK\":\"X\"}\n", "row 1, field OK: Value X is not a logical"},
      {"field.csv", "ID,SALARY\n3,1\n", "row 1 (line 2), field SALARY: the table has no field SALARY"},
      {"count.csv", "ID,NAME\n3,a\n4\n", "row 2 (line 3): 1 values, but the header names 2 fields"},
      {"quote.csv", "ID,NAME\n3,\"open\n", "row 1 (line 2): a quoted field is never closed"},
      {"page.csv", "ID,NAME\n3,\xE4\xB8\xAD\n", "row 1 (line 2), field NAME: the value holds a character"},
      {"taken.csv", "ID,NAME\n3,a\n1,b\n", "row 2 (line 3): tag ID admits each key once"},
      {"twice.jsonl", "{\"ID\":7}\n{\"ID\":8}\n{\"ID\":7}\n", "row 3: tag ID admits each key once"},
      {"syntax.jsonl", "{\"ID\":3}\n{\"ID\":4,}\n", "row 2: not JSON at byte 9"},
      {"array.jsonl", "{\"ID\":[3]}\n", "row 1, field ID: a value must be text"},
      {"deleted.jsonl", "{\"deleted\":true,\"fields\":{\"ID\":3}}\n", "row 1: a deleted record is not imported"},
  };
  // One copy serves all cases, since each refusal must leave the table just as the next case
  // expects it.
  auto before = files(t);
  for (const Case& c : cases) {
    ToolRun r = run({"import", t, dir_.write(c.name, c.content)});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("nothing was imported"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.name;
    EXPECT_EQ(files(t), before) << c.name << " changed the files";
  }
}

TEST_F(Import, CreatesTheTableAndRemovesItWhenRefused) {
  std::string csv = dir_.write("rows.csv", "ID,NOTE\n1,text\n2,more\n");
  std::string t = dir_.path("new.dbf");
  ToolRun r = run({"import", t, csv, "--create", "ID:N:4", "NOTE:M", "--memo-layout", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reads the second row's memo text back, which shows that the new table and its memo file belong
  // together.
  EXPECT_EQ(run({"get", t, "2", "NOTE"}).out, "more\n");

  // A table of that name is never replaced, nor removed.
  std::vector<uint8_t> kept = test::read_file(t);
  r = run({"import", t, csv, "--create", "ID:N:4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_file(t), kept);

  std::string refused = dir_.path("refused.dbf");
  // The table would have to be made before its rows can go in, and 2023 has no 29 February. The
  // refusal must leave neither the table nor the memo file that the NOTE field calls for.
  r = run({"import", refused, dir_.write("bad.jsonl", "{\"ID\":1,\"BORN\":\"20230229\"}\n"), "--create", "ID:N:3",
           "BORN:D", "NOTE:M"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("row 1, field BORN"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_FALSE(std::filesystem::exists(dir_.path("refused.dbt")));
}

TEST_F(Import, UsageErrors) {
  std::string t = people();
  std::string csv = dir_.write("rows.csv", "ID\n3\n");
  // In order: no file to import, an extension that names no format, an unknown format, a surplus
  // argument, --create without fields, and --memo-layout without --create.
  const std::vector<std::vector<std::string>> cases = {
      {"import", t},
      {"import", t, dir_.write("rows.txt", "ID\n3\n")},
      {"import", t, csv, "--format", "xml"},
      {"import", t, csv, "extra"},
      {"import", t, csv, "--create"},
      {"import", t, csv, "--memo-layout", "4"},
  };
  auto before = files(t);
  for (const auto& args : cases) {
    ToolRun r = run(args);
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
  }
  EXPECT_EQ(files(t), before);
}

}  // namespace
}  // namespace quillbox
