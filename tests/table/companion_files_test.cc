// A table's memo file and production index are found as other tools name
// them: under the format's name, in either letter case of the extension, and
// beside the target of a symbolic link; new ones take the letter case of the
// table's extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/companion_names.h"
#include "support/commands.h"
#include "support/fixtures.h"
#include "support/mdx_disk.h"
#include "support/temp_dir.h"
#include "support/xbase_index.h"
#include "table/table_open.h"

namespace quillbox {
namespace {

std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(CompanionNames, TheFormatsNameFirstThenEitherCaseOfTheExtension) {
  struct Case {
    const char* table;
    std::vector<std::string> present;
    const char* memo;  // found (or, with none present, the format's name)
  };
  const Case cases[] = {
      {"PEOPLE.DBF", {"PEOPLE.DBT"}, "PEOPLE.DBT"},
      {"PEOPLE.DBF", {"PEOPLE.dbt"}, "PEOPLE.dbt"},
      {"PEOPLE.DBF", {"PEOPLE.DBT", "PEOPLE.DBt"}, "PEOPLE.DBt"},
      {"people.dbf", {"people.DBT"}, "people.DBT"},
      {"people.dbf", {"people.dbt", "people.DBT"}, "people.dbt"},
      {"PEOPLE.DBF", {}, "PEOPLE.DBt"},
      {"PEOPLE.DBF", {"people.dbt"}, "PEOPLE.DBt"},  // the name itself keeps its case
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const std::string& name : c.present) dir.write(name, "");
    EXPECT_EQ(find_companion(dir.path(c.table), memo_file_name), dir.path(c.memo)) << c.table << " " << c.memo;
  }
  test::TempDir dir;
  dir.write("PEOPLE.MDX", "");
  EXPECT_EQ(find_companion(dir.path("PEOPLE.DBF"), production_index_name), dir.path("PEOPLE.MDX"));
}

TEST(CompanionNames, NewFilesTakeTheLetterCaseOfTheTablesExtension) {
  struct Case {
    const char* table;
    const char* memo;
    const char* index;
  };
  for (const Case& c : {Case{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}, Case{"people.dbf", "people.dbt", "people.mdx"},
                        Case{"People.Dbf", "People.dbt", "People.mdx"}, Case{"d.x/NOTES", "d.x/NOTEt", ""}}) {
    EXPECT_EQ(new_companion_name(c.table, memo_file_name), c.memo) << c.table;
    EXPECT_EQ(new_companion_name(c.table, production_index_name), c.index) << c.table;
  }
}

void set(vellumData& table, const char* field, const std::string& value) {
  ASSERT_EQ(vellum_setfld(&table, field, value.c_str()), 0) << vellum_whaterror(&table);
}

std::string get(vellumData& table, const char* field) {
  std::vector<char> value(4096);
  EXPECT_EQ(vellum_getfld_sized(&table, field, value.data(), value.size()), 0) << field;
  return value.data();
}

// Makes PEOPLE.DBF, PEOPLE.DBT and PEOPLE.MDX (tag NAMES) in `folder` with two records.
void make_people(const std::string& folder) {
  std::string path = folder + "/PEOPLE.DBF", problem;
  ASSERT_EQ(create_table(path.c_str(), {{"NAME", 'C', 10}, {"NOTE", 'M', 10}}, problem), 0) << problem;
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  ASSERT_EQ(production_mdx_create(table), 0);
  ASSERT_EQ(tag_create(table, "NAMES", "NAME"), 0);
  for (const char* name : {"BERT", "ANNA"}) {
    set(table, "NAME", name);
    set(table, "NOTE", std::string("about ") + name);
    ASSERT_EQ(vellum_write(&table), 0) << vellum_whaterror(&table);
  }
  ASSERT_EQ(vellum_close(&table), 0);
  EXPECT_EQ(files_in(folder), (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}));
}

// Opens `path`, checks the two records' memo texts, changes one, appends one,
// and checks the tag on disk (`mdx`) holds all three.
void expect_memo_and_tag_kept_current(const std::string& path, const std::string& mdx) {
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table), "");
  ASSERT_EQ(table.has_memo, 1);
  ASSERT_EQ(table.index_list.size(), 1u);
  ASSERT_EQ(vellum_go_to(&table, 1), 0);
  EXPECT_EQ(get(table, "NOTE"), "about BERT");
  set(table, "NAME", "CARL");
  set(table, "NOTE", "now about CARL");
  ASSERT_EQ(vellum_update(&table), 0) << vellum_whaterror(&table);
  set(table, "NAME", "DORA");
  set(table, "NOTE", "about DORA");
  ASSERT_EQ(vellum_write(&table), 0) << vellum_whaterror(&table);
  ASSERT_EQ(vellum_close(&table), 0);

  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  std::vector<std::string> notes;
  while (vellum_read(&table) == 0) notes.push_back(get(table, "NOTE"));
  EXPECT_EQ(notes, (std::vector<std::string>{"now about CARL", "about ANNA", "about DORA"}));
  ASSERT_EQ(vellum_close(&table), 0);

  test::MdxDisk disk(mdx);
  EXPECT_EQ(disk.walk(disk.tag(0)), (std::vector<test::DiskEntry>{
                                        {2, "ANNA      "}, {1, "CARL      "}, {3, "DORA      "}}));
}

TEST(CompanionFiles, AnUpperCaseSetIsReadAndKeptCurrent) {
  test::TempDir dir;
  make_people(dir.path());
  expect_memo_and_tag_kept_current(dir.path("PEOPLE.DBF"), dir.path("PEOPLE.MDX"));
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}));
}

TEST(CompanionFiles, ATableReachedThroughALinkFindsThemBesideItsTarget) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path("data"));
  make_people(dir.path("data"));
  std::filesystem::create_symlink("data/PEOPLE.DBF", dir.path("people.dbf"));
  expect_memo_and_tag_kept_current(dir.path("people.dbf"), dir.path("data/PEOPLE.MDX"));
  EXPECT_EQ(files_in(dir.path("data")), (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}));
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"data", "people.dbf"}));
}

// Files another tool wrote (Perl's XBase: the fixture notes3) under the
// upper-case names DOS tools give them: the memo texts are read, an update
// and an append keep NOTES3.DBT current, and the production index made for
// them is NOTES3.MDX and follows the append. XBase then reads every text back
// and XBase::Index walks the tag as its pages hold it.
TEST(CompanionFiles, AnUpperCaseSetAnotherToolWroteIsReadAndKeptCurrent) {
  if (!test::xbase_index_installed()) GTEST_SKIP() << "Perl's XBase (Debian package libdbd-xbase-perl) is not installed";
  test::TempDir dir;
  std::filesystem::rename(dir.copy_fixture("notes3.dbf"), dir.path("NOTES3.DBF"));
  std::filesystem::rename(dir.copy_fixture("notes3.dbt"), dir.path("NOTES3.DBT"));
  const nlohmann::json manifest = test::manifest("notes3");
  std::vector<std::string> texts;
  for (const auto& record : manifest["records"]) {
    texts.push_back(test::latin1_bytes(record["memo"]["NOTE"]));
  }

  std::string path = dir.path("NOTES3.DBF");
  vellumData table;
  ASSERT_EQ(vellum_open(&table, path.c_str()), 0);
  EXPECT_STREQ(vellum_whaterror(&table), "");
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(i + 1)), 0);
    EXPECT_EQ(get(table, "NOTE"), texts[i]) << "record " << i + 1;
  }
  ASSERT_EQ(production_mdx_create(table), 0);
  ASSERT_EQ(tag_create(table, "TITLES", "TITLE"), 0);
  ASSERT_EQ(vellum_go_to(&table, 2), 0);
  set(table, "NOTE", "changed text");
  ASSERT_EQ(vellum_update(&table), 0) << vellum_whaterror(&table);
  set(table, "ID", "9");
  set(table, "TITLE", "appended");
  set(table, "NOTE", "fresh text");
  ASSERT_EQ(vellum_write(&table), 0) << vellum_whaterror(&table);
  ASSERT_EQ(vellum_close(&table), 0);
  texts[1] = "changed text";
  texts.push_back("fresh text");
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"NOTES3.DBF", "NOTES3.DBT", "NOTES3.MDX"}));

  std::optional<std::string> read = test::successful_output(
      "perl -MXBase -e 'my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      " for my $i (0 .. $t->last_record) { my (undef, $n) = $t->get_record($i, \"NOTE\");"
      " print unpack(\"H*\", defined $n ? $n : \"\"), \"\\n\" }' " + path);
  ASSERT_TRUE(read) << "XBase failed on " << path;
  std::istringstream lines(*read);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "record " << i + 1;
    // XBase misses a terminator pair that straddles two blocks.
    if (texts[i].size() % 512 != 511) {
      EXPECT_EQ(line, test::hex(texts[i])) << "record " << i + 1;
    }
  }
  test::MdxDisk disk(dir.path("NOTES3.MDX"));
  EXPECT_EQ(disk.walk(disk.tag(0)).size(), texts.size());
  EXPECT_TRUE(test::xbase_walks_like_disk(dir.path("NOTES3.MDX")));
}

}  // namespace
}  // namespace quillbox
