// The quillbox command as a user meets it: outputs, exit statuses, refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Checks the tool's contract with its caller: results on standard output, complaints on standard
// error, and status 0 for success, 1 for a refusal, 2 for a wrong command line. Most tests start
// from the empty table that people() creates. Where the tool can't or shouldn't make the input, a
// TableSpec is filled in and its bytes are written directly. The last part runs the dump over
// stored fixture tables and compares every field with a manifest.
class Tool : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  std::string people() {
    std::string path = dir_.path("people.dbf");
    EXPECT_EQ(run({"create", path, "ID:N:5", "NAME:C:12", "SALARY:N:9:2", "BORN:D", "OK:L"}).status, 0);
    return path;
  }
  test::TempDir dir_;
};

TEST_F(Tool, EveryCommandHasHelp) {
  for (const char* command : {"info", "dump", "get", "set", "append", "create", "index"}) {
    ToolRun r = run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // rfind with position 0 can only match at the start, so this tests that the help begins with
    // its usage line.
    EXPECT_EQ(r.out.rfind(std::string("usage: quillbox ") + command, 0), 0u) << r.out;
  }
  ToolRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("create"), std::string::npos);
}

TEST_F(Tool, VersionIsTheProjectVersion) {
  ToolRun r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("quillbox ") + QUILLBOX_VERSION + "\n");
}

TEST_F(Tool, UsageErrorsExitWithTwo) {
  std::string t = people();
  // Covers a missing or unknown command, missing or surplus arguments, bad options, record numbers
  // that aren't 1 or more, assignments without a field name or an equals sign, and field
  // definitions without a usable width. The append passes a Cyrillic letter, which also counts as
  // a usage error here.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"frob"}, {"dump"}, {"dump", t, "extra"}, {"dump", t, "--format", "xml"}, {"dump", t, "--format"},
      {"info", t, "--verbose"}, {"get", t, "one", "ID"}, {"get", t, "0", "ID"}, {"set", t, "1"},
      {"set", t, "1", "=5"}, {"set", t, "1", "ID"}, {"append", t, "NAME=\xD0\x96"}, {"create", t},
      {"create", dir_.path("x.dbf"), "A:C"}, {"create", dir_.path("x.dbf"), "A:N:x"},
  };
  for (const auto& args : cases) {
    ToolRun r = run(args);
    // The empty case has no first word, so the label must not read args[0] for it.
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << " " << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(Tool, RefusalsExitWithOneAndSayWhy) {
  std::string t = people();
  // With exactly one record, 1 is a valid number and 2 is the first invalid one.
  ASSERT_EQ(run({"append", t, "ID=1"}).status, 0);
  struct Case { std::vector<std::string> args; std::string message; };
  // The limits are approached closely: 999999 has six digits for a width of 5, and 1234567.891
  // needs ten characters even when rounded to two decimals, one more than the field has. 2023 is
  // not a leap year, so 20230229 is no date.
  const std::vector<Case> cases = {
      {{"dump", dir_.path("none.dbf")}, "Error will opening file 2 (no such file)"},
      {{"get", t, "2", "ID"}, "Invalid record number"},
      {{"get", t, "1", "NOPE"}, "Unknown field"},
      {{"set", t, "1", "BORN=20230229"}, "BORN: Value 20230229 is not a date for field BORN (D, width 8)"},
      {{"set", t, "1", "SALARY=abc"}, "SALARY: Value abc is not a number for field SALARY (N, width 9, 2 decimals)"},
      {{"set", t, "1", "SALARY=1234567.891"},
       "SALARY: Value 1234567.891 does not fit field SALARY (N, width 9, 2 decimals)"},
      {{"append", t, "ID=999999"}, "ID: Value 999999 does not fit field ID (N, width 5)"},
      {{"append", t, "OK=X"}, "OK: Value X is not a logical (T, F, Y, N or ?) for field OK (L, width 1)"},
      {{"append", t, "NOPE=1"}, "NOPE: Unknown field"},
      {{"create", t, "A:C:1"}, t + " exists already"},
      {{"create", dir_.path("y.dbf"), "A:M:8"}, "field A: a memo field is 10 wide, not 8"},
      {{"create", dir_.path("y.dbf"), "A:C:300"}, "field A: width 300 is not 1-254"},
      {{"create", dir_.path("y.dbf"), "9A:C:3"}, "field name 9A does not start with a letter"},
  };
  for (const Case& c : cases) {
    // Read anew for each case, so a failure is blamed on the command that caused it and not on
    // later ones.
    std::vector<uint8_t> before = test::read_file(t);
    ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(t), before) << "a refused command changed the table: " << c.message;
  }
  // The refused create commands must not leave a half-made table behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path("y.dbf")));
}

// A table of a version the library reads but doesn't write (here FoxBase,
// 0x30): set, append and index refuse and leave every byte as it was.
TEST_F(Tool, AVersionWeDontWriteIsRefusedWithItsReason) {
  // The tool won't write this version, so the table is put together from a spec. The fields are
  // set before the record, which is laid out from that same spec.
  test::TableSpec spec;
  spec.version = 0x30;
  spec.fields = {{"NAME", 'C', 8}};
  spec.records = {test::record(spec, {"ANNA"})};
  std::string t = dir_.path("fox.dbf");
  test::write_table(t, spec);
  std::vector<uint8_t> before = test::read_file(t);
  EXPECT_EQ(run({"get", t, "1", "NAME"}).out, "ANNA    \n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"append", t, "NAME=BERT"},
                                               {"set", t, "1", "NAME=BERT"}, {"index", t, "--tag", "NAMES", "NAME"}}) {
    ToolRun r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    // The message must name the table and the version, so the user learns that the file is
    // readable and the refusal isn't caused by the values given.
    EXPECT_NE(r.err.find(t + ": Table version 0x30 can be read here but not written"), std::string::npos)
        << args[0] << ": " << r.err;
    EXPECT_EQ(test::read_file(t), before) << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path("fox.mdx")));
}

TEST_F(Tool, ChangesAndWarnings) {
  std::string t = people();
  // Logical values may be given in lower case; f is shown as F below. The command prints the
  // number of the record it made.
  ToolRun appended = run({"append", t, "ID=7", "NAME=J\xC3\xBCrgen", "SALARY=12.5", "BORN=19991231", "OK=f"});
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(appended.out, "1\n");
  EXPECT_EQ(appended.err, "");
  // Only ID is given, and in lower case. The fields left out come back later as 0.00 for SALARY
  // and as blanks for BORN.
  EXPECT_EQ(run({"append", t, "id=8"}).out, "2\n");
  EXPECT_EQ(run({"set", t, "2", "name=Ann", "ok=y"}).status, 0);

  EXPECT_EQ(run({"get", t, "1", "name"}).out, "J\xC3\xBCrgen      \n");  // stored as latin-1, shown as UTF-8
  // A number with decimals is padded to its width plus one: 12.50 and five blanks make ten
  // characters for a width of 9.
  EXPECT_EQ(run({"get", t, "1", "SALARY"}).out, "12.50     \n");
  EXPECT_EQ(run({"get", t, "2", "OK"}).out, "T\n");
  std::vector<uint8_t> bytes = test::read_file(t);
  // The header takes 32 bytes for itself, 32 for each of five fields and one for the end mark, 193
  // in all. The delete flag and the 5 bytes of ID put NAME at 199, so its second letter is at 200.
  // One byte there shows that the two UTF-8 bytes were converted.
  EXPECT_EQ(bytes[32 * 6 + 1 + 1 + 5 + 1], 0xFC);  // the u-umlaut in record 1's NAME

  // CSV drops the padding and adds a column for the delete flag; the line format below keeps the
  // padding, so its values have the full field width.
  EXPECT_EQ(run({"dump", t, "--format", "csv"}).out,
            "ID,NAME,SALARY,BORN,OK,_deleted\r\n7,J\xC3\xBCrgen,12.50,19991231,F,false\r\n"
            "8,Ann,0.00,,T,false\r\n");
  EXPECT_EQ(run({"dump", t, "--format=jsonl"}).out,
            "{\"recno\":1,\"deleted\":false,\"fields\":{\"ID\":\"7\",\"NAME\":\"J\xC3\xBCrgen      \","
            "\"SALARY\":\"12.50     \",\"BORN\":\"19991231\",\"OK\":\"F\"}}\n"
            "{\"recno\":2,\"deleted\":false,\"fields\":{\"ID\":\"8\",\"NAME\":\"Ann         \","
            "\"SALARY\":\"0.00      \",\"BORN\":\"        \",\"OK\":\"T\"}}\n");
  // Without --format the dump is a table for reading, with numbers set to the right and text to
  // the left.
  EXPECT_EQ(run({"dump", t}).out,
            "      #      ID NAME             SALARY BORN     OK\n"
            "      1       7 J\xC3\xBCrgen            12.50 19991231 F\n"
            "      2       8 Ann                0.00          T\n");
}

TEST_F(Tool, CsvQuotesWhatNeedsIt) {
  test::TableSpec spec;
  spec.fields = {{"A", 'C', 8}, {"B", 'C', 4}};
  // One value each for a comma, quotes, leading blanks and a line break. In CSV the inner quotes
  // are doubled, the leading blanks stay and need no quoting, and the line break is kept inside
  // quotes.
  spec.records = {test::record(spec, {"x,y", "\"q\""}), test::record(spec, {"  lead", "a\nb"})};
  test::write_table(dir_.path("q.dbf"), spec);
  EXPECT_EQ(run({"dump", dir_.path("q.dbf"), "--format", "csv"}).out,
            "A,B,_deleted\r\n\"x,y\",\"\"\"q\"\"\",false\r\n  lead,\"a\nb\",false\r\n");
  // In JSON the line break is written as an escape, so every record stays on one line and two
  // getline calls fetch both.
  std::istringstream jsonl(run({"dump", dir_.path("q.dbf"), "--format", "jsonl"}).out);
  std::string first, second;
  std::getline(jsonl, first);
  std::getline(jsonl, second);
  EXPECT_EQ(first, "{\"recno\":1,\"deleted\":false,\"fields\":{\"A\":\"x,y     \",\"B\":\"\\\"q\\\" \"}}");
  EXPECT_EQ(second, "{\"recno\":2,\"deleted\":false,\"fields\":{\"A\":\"  lead  \",\"B\":\"a\\nb \"}}");
}

TEST_F(Tool, InfoDescribesTheTable) {
  ToolRun r = run({"info", test::fixture_path("people3.dbf")});
  EXPECT_EQ(r.status, 0);
  // Each text is searched for on its own, so the test doesn't depend on the order of the lines. A
  // header of 225 bytes is 32, plus 32 for each of six fields, plus the end mark.
  for (const char* line : {"version        3 (0x03, dBASE III, no memo file)", "records        12",
                           "header length  225", "record length  61", "memo           none",
                           "  4 SALARY      N       10        2", "code page      0x03 (cp1252)",
                           "text read as   cp1252 (code page byte 0x03)"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  r = run({"info", test::fixture_path("notes4.dbf")});
  EXPECT_NE(r.out.find("version        139 (0x8B, dBASE IV with memo file)"), std::string::npos) << r.out;
}

// A header counting one record more than the file holds: dump shows the
// records there are, says the two disagree and exits 1; info shows both counts.
TEST_F(Tool, DumpSaysWhenTheHeaderCountsRecordsTheFileLacks) {
  test::TableSpec spec;
  spec.fields = {{"NAME", 'C', 4}};
  spec.records = {test::record(spec, {"ANNA"}), test::record(spec, {"BERT"})};
  std::vector<uint8_t> bytes = test::table_bytes(spec);
  // Byte 4 is the low byte of the record count. The two records written stay as they are, so only
  // the header is wrong.
  bytes[4] = 3;
  std::string t = dir_.path("short.dbf");
  test::write_file(t, bytes);
  ToolRun dump = run({"dump", t, "--format", "csv"});
  // The status is 1 although both records are printed, so a script can notice the mismatch and
  // still use what was read.
  EXPECT_EQ(dump.status, 1);
  EXPECT_EQ(dump.out, "NAME,_deleted\r\nANNA,false\r\nBERT,false\r\n");
  EXPECT_NE(dump.err.find("Table header counts 3 records but the file holds 2"), std::string::npos) << dump.err;
  ToolRun info = run({"info", t});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("records        2 (the header counts 3)"), std::string::npos) << info.out;
  // Neither dump nor info may correct the header on the way.
  EXPECT_EQ(test::read_file(t), bytes);
}

// getfld's text for a field's stored bytes, as the fixtures' manifests give them.
std::string expected_text(const nlohmann::json& field, const std::string& raw) {
  char type = field["type"].get<std::string>()[0];
  int width = field["width"], decimals = field["decimals"];
  char text[400];
  if (type == 'N' || type == 'F') {
    // Decimals or a width over 9 select the floating-point form; whole numbers of up to nine
    // digits fit a long of 32 bits.
    if (decimals != 0 || width > 9) {
      // Left-justified in one more than the field width, as the tool pads it: with width 9 and 2
      // decimals, 12.5 becomes 12.50 and five blanks.
      std::snprintf(text, sizeof text, "%-*.*f", width + 1, decimals, std::strtod(raw.c_str(), nullptr));
    } else {
      // Whole numbers come without padding: three blanks and 42 give just 42, and an all-blank
      // field gives 0.
      std::snprintf(text, sizeof text, "%ld", std::strtol(raw.c_str(), nullptr, 10));
    }
    return text;
  }
  return raw;  // C, L, and the fixtures' dates (all valid or blank)
}

// Inherits run() and the directory from Tool and adds the parameter, a fixture's name without its
// extension, so each table is reported as a test of its own.
class FixtureDump : public Tool, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixtureDump, ValuesAreWhatTheStoredBytesGive) {
  const std::string name = GetParam();
  nlohmann::json m = test::manifest(name);
  std::string table = test::fixture_path(name + ".dbf");
  // Some fixtures may lack a memo file that can be opened, and info says so. The result decides
  // below whether a memo field is expected to hold its text or to be empty.
  bool memo_open = run({"info", table}).out.find("could not be opened") == std::string::npos;
  ToolRun r = run({"dump", table, "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  size_t n = 0;
  for (; std::getline(lines, line); ++n) {
    // Stops before the manifest is indexed past its end if the dump has more lines than it has
    // records.
    ASSERT_LT(n, m["records"].size());
    const nlohmann::json& want = m["records"][n];
    nlohmann::json got = nlohmann::json::parse(line);
    EXPECT_EQ(got["recno"], want["recno"]);
    EXPECT_EQ(got["deleted"], want["deleted"]);
    for (const nlohmann::json& field : m["fields"]) {
      const std::string field_name = field["name"];
      // Memo fields are compared with the text in the manifest, all others with what expected_text
      // makes of the raw stored bytes.
      std::string expected = field["type"] == "M"
                                 ? (memo_open ? test::latin1_bytes(want["memo"][field_name]) : std::string())
                                 : expected_text(field, test::latin1_bytes(want["raw"][field_name]));
      // As latin-1 bytes: the dump writes each byte as the character of its number.
      EXPECT_EQ(test::latin1_bytes(got["fields"][field_name]), expected)
          << name << " record " << want["recno"] << " field " << field_name;
    }
  }
  // The loop ends quietly when the output does, so only this count catches a dump that stops
  // early.
  EXPECT_EQ(n, m["records"].size());
}

INSTANTIATE_TEST_SUITE_P(AllTables, FixtureDump,
                         ::testing::Values("people3", "notes3", "memos3", "notes4", "notes4k"));

}  // namespace
}  // namespace quillbox
