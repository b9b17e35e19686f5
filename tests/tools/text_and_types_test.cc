// quillbox with the text and values of real-world tables: code pages (the
// header byte, a .cpg file, --encoding), typed dumps, deleted records,
// repeated field names, control characters.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// googletest builds a new fixture object for each test, so every test starts with its own dir_.
// Tables written in one test can't be seen in another, which is why names such as t.dbf can be
// used again.
class TextAndTypes : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }
  test::TempDir dir_;
};

TEST_F(TextAndTypes, CreateWritesTheCodePageAndTextGoesThroughIt) {
  // An e_acute of 0 marks a code page without é; the loop then expects append to refuse the value
  // instead of looking for a stored byte.
  struct Case {
    std::string encoding;
    uint8_t driver;
    uint8_t e_acute;  // how the code page stores é
  };
  // The empty encoding runs create without --encoding and pins its default, header byte 0x03.
  // Mixed spellings such as CP1251 and windows-1250 check that the name is normalised before the
  // lookup.
  for (const Case& c : {Case{"", 0x03, 0xE9}, Case{"cp850", 0x02, 0x82}, Case{"CP1251", 0xC9, 0},
                        Case{"windows-1250", 0xC8, 0xE9}, Case{"cp866", 0x65, 0}}) {
    // The encoding is part of the file name, so each case creates a new table rather than meeting
    // the one before it.
    std::string t = dir_.path("t" + c.encoding + ".dbf");
    std::vector<std::string> create = {"create", t, "NAME:C:6"};
    if (!c.encoding.empty()) create.insert(create.end(), {"--encoding", c.encoding});
    ASSERT_EQ(run(create).status, 0) << c.encoding;
    EXPECT_EQ(test::read_file(t)[29], c.driver) << c.encoding;
    if (c.e_acute == 0) {
      ToolRun refused = run({"append", t, "NAME=caf\xC3\xA9"});  // é: not in Cyrillic code pages
      EXPECT_EQ(refused.status, 2) << c.encoding;
      EXPECT_NE(refused.err.find("NAME: the value holds a character the table's code page"), std::string::npos)
          << refused.err;
      continue;
    }
    ASSERT_EQ(run({"append", t, "NAME=caf\xC3\xA9"}).status, 0) << c.encoding;
    std::vector<uint8_t> bytes = test::read_file(t);
    // Offset of the fourth character of the first record: 32 bytes of header, 32 for the single
    // field descriptor, 1 header terminator, 1 deletion flag, then the three bytes of "caf".
    EXPECT_EQ(bytes[32 + 32 + 1 + 1 + 3], c.e_acute) << c.encoding;
    // The field is 6 wide and é takes one byte in the table, so two padding spaces follow the four
    // characters; get prints them untrimmed.
    EXPECT_EQ(run({"get", t, "1", "NAME"}).out, "caf\xC3\xA9  \n") << c.encoding;
  }
  ToolRun no_byte = run({"create", dir_.path("u.dbf"), "A:C:1", "--encoding", "utf-8"});
  EXPECT_EQ(no_byte.status, 2);
  EXPECT_NE(no_byte.err.find("no code page byte names 'utf-8'"), std::string::npos) << no_byte.err;
  EXPECT_EQ(run({"create", dir_.path("u.dbf"), "A:C:1", "--encoding", "klingon"}).status, 2);
}

TEST_F(TextAndTypes, CodePageFromHeaderCpgFileOrOption) {
  test::TableSpec spec;
  spec.code_page = 0xC9;  // cp1251
  spec.fields = {{"NAME", 'C', 4}};
  // With the header byte alone these four bytes are Cyrillic. The same bytes are read again below
  // under other code pages, so only the choice of code page can change the output.
  spec.records = {test::record(spec, {"\xCC\xEE\xF1\xEA"})};  // "Моск" in cp1251
  std::string t = dir_.path("t.dbf");
  test::write_table(t, spec);
  EXPECT_EQ(run({"get", t, "1", "1"}).out, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\n");
  // The option wins; latin-1 gives each byte its own character.
  EXPECT_EQ(run({"get", t, "1", "1", "--encoding", "latin1"}).out, "\xC3\x8C\xC3\xAE\xC3\xB1\xC3\xAA\n");
  EXPECT_EQ(run({"get", t, "1", "1", "--encoding", "nonsense"}).status, 2);
  // A .cpg file beside the table names the code page for it.
  dir_.write("t.cpg", "ANSI 1252\r\n");
  // The header still says 0xC9, so this output shows that the .cpg file outranks the header byte.
  // The file's line ends in CRLF, which must be trimmed before the name is used.
  EXPECT_EQ(run({"get", t, "1", "1"}).out, "\xC3\x8C\xC3\xAE\xC3\xB1\xC3\xAA\n");
  EXPECT_NE(run({"info", t}).out.find("text read as   ANSI 1252 (its .cpg file)"), std::string::npos);
  dir_.write("t.cpg", "UTF-8");
  // 0xCC, 0xEE, 0xF1 and 0xEA are all UTF-8 lead bytes with no continuation byte after them, so
  // each becomes one U+FFFD (EF BF BD).
  EXPECT_EQ(run({"get", t, "1", "1"}).out, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n");  // not UTF-8

  // A byte no code page goes with: latin-1, and a warning.
  spec.code_page = 0xEE;
  // A new table name is needed here: t.cpg still lies beside t.dbf and would decide the code page
  // before the header byte is looked at.
  test::write_table(dir_.path("x.dbf"), spec);
  ToolRun unknown = run({"get", dir_.path("x.dbf"), "1", "NAME"});
  EXPECT_EQ(unknown.out, "\xC3\x8C\xC3\xAE\xC3\xB1\xC3\xAA\n");
  EXPECT_NE(unknown.err.find("code page byte 0xEE names no code page quillbox knows"), std::string::npos);
}

TEST_F(TextAndTypes, TypedDumpAndDeletedRecords) {
  std::string t = dir_.path("t.dbf");
  // BORN, OK and NOTE leave out the width and get 8, 1 and 10. The record length used below
  // depends on that: 1 flag byte + 4 + 8 + 7 + 8 + 1 + 10 = 39.
  ASSERT_EQ(run({"create", t, "ID:N:4", "NAME:C:8", "PRICE:N:7:2", "BORN:D", "OK:L", "NOTE:M"}).status, 0);
  ASSERT_EQ(run({"append", t, "ID=1", "NAME=Ann", "PRICE=-0.5", "BORN=20240229", "OK=T", "NOTE=two  \nlines "}).status, 0);
  ASSERT_EQ(run({"append", t, "NAME=  lead"}).status, 0);
  std::vector<uint8_t> bytes = test::read_file(t);
  // Counting back from the end of the file skips the one end-of-file byte and then the 39 bytes of
  // the last record, which lands on its deletion flag.
  bytes[bytes.size() - 1 - 39] = '*';  // the second (and last) record of 39 bytes is deleted
  test::write_file(t, bytes);

  // Typed output turns blank number, date, logical and memo fields into null. NAME loses its
  // padding but keeps leading spaces, the memo keeps its trailing space, and PRICE shows both of
  // its decimals.
  EXPECT_EQ(run({"dump", t, "--format", "jsonl", "--typed"}).out,
            "{\"recno\":1,\"deleted\":false,\"fields\":{\"ID\":1,\"NAME\":\"Ann\",\"PRICE\":-0.50,"
            "\"BORN\":\"2024-02-29\",\"OK\":true,\"NOTE\":\"two  \\nlines \"}}\n"
            "{\"recno\":2,\"deleted\":true,\"fields\":{\"ID\":null,\"NAME\":\"  lead\",\"PRICE\":null,"
            "\"BORN\":null,\"OK\":null,\"NOTE\":null}}\n");
  // CSV has no null, so blank values become empty cells. The memo is quoted because it holds a
  // line break, and that break stays a bare \n while rows end in \r\n.
  EXPECT_EQ(run({"dump", t, "--format", "csv", "--typed"}).out,
            "ID,NAME,PRICE,BORN,OK,NOTE,_deleted\r\n1,Ann,-0.50,2024-02-29,true,\"two  \nlines \",false\r\n"
            ",  lead,,,,,true\r\n");
  // With deleted records skipped, the _deleted column goes from the header row as well as from the
  // rows.
  EXPECT_EQ(run({"dump", t, "--format", "csv", "--typed", "--deleted", "skip"}).out,
            "ID,NAME,PRICE,BORN,OK,NOTE\r\n1,Ann,-0.50,2024-02-29,true,\"two  \nlines \"\r\n");
  ToolRun only = run({"dump", t, "--deleted", "only"});
  EXPECT_EQ(only.out.find("Ann"), std::string::npos);
  EXPECT_NE(only.out.find("      2 * "), std::string::npos) << only.out;
  // Both are usage errors, status 2: --typed with the default dump format, and a --deleted value
  // that isn't known.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"dump", t, "--typed"}, {"dump", t, "--deleted", "some"}}) {
    EXPECT_EQ(run(wrong).status, 2);
  }
}

TEST_F(TextAndTypes, RepeatedNamesKeepTheirOwnValues) {
  test::TableSpec spec;
  spec.fields = {{"NAME", 'C', 3}, {"NAME", 'C', 3}, {"name", 'N', 2}, {"NAME_2", 'C', 1}};
  spec.records = {test::record(spec, {"one", "two", " 3", "x"})};
  std::string t = dir_.path("t.dbf");
  test::write_table(t, spec);
  // Names are compared without regard to case, so the third one becomes name_3. The second NAME
  // takes NAME_2, so the field really called NAME_2 has to move on to NAME_2_2.
  EXPECT_EQ(run({"dump", t, "--format", "csv"}).out, "NAME,NAME_2,name_3,NAME_2_2,_deleted\r\none,two,3,x,false\r\n");
  EXPECT_EQ(run({"dump", t, "--format", "jsonl"}).out,
            "{\"recno\":1,\"deleted\":false,\"fields\":{\"NAME\":\"one\",\"NAME_2\":\"two\",\"name_3\":\"3\","
            "\"NAME_2_2\":\"x\"}}\n");
  EXPECT_EQ(run({"get", t, "1", "2"}).out, "two\n");
  EXPECT_EQ(run({"get", t, "1", "name"}).out, "one\n");  // by name: the first
  // The table has four fields. A field number past the end is refused with status 1, unlike a
  // malformed command line, which gives 2.
  EXPECT_EQ(run({"get", t, "1", "5"}).status, 1);
  ToolRun info = run({"info", t});
  // info lists the name as stored in the table; the numbered names belong to dump.
  EXPECT_NE(info.out.find("    2 NAME        C        3        0"), std::string::npos) << info.out;
}

TEST_F(TextAndTypes, FoxProTablesReadWithTheirMemoFiles) {
  std::string vfp = test::fixture_path("pydbf_vfp_cp1252.dbf");
  ToolRun info = run({"info", vfp});
  EXPECT_NE(info.out.find("version        48 (0x30, Visual FoxPro, read only)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("memo           FoxPro .fpt, blocks with type and length"), std::string::npos);
  EXPECT_EQ(run({"get", vfp, "1", "STAMP"}).out, "20240229134507.250\n");
  EXPECT_EQ(run({"get", vfp, "1", "NOTE"}).out, "Zo\xC3\xAB \xC3\x86r\xC3\xB8\r\nsecond line\n");
  // The explicit length 4 is needed because the value starts with a zero byte, which would end a C
  // string. No newline follows the bytes, unlike the text fields above.
  EXPECT_EQ(run({"get", vfp, "1", "BLOB"}).out, std::string("\0\1\xFE\xFF", 4));  // bytes, to a file
  ToolRun typed = run({"dump", vfp, "--format", "jsonl", "--typed", "--deleted", "only"});
  EXPECT_NE(typed.out.find("{\"recno\":2,\"deleted\":true,\"fields\":{\"NICK\":null,\"LEVEL\":null,"),
            std::string::npos)
      << typed.out;
  // _NULLFLAGS is the system column in which Visual FoxPro keeps its null bits; it must not show
  // up as a field of the record.
  EXPECT_EQ(typed.out.find("_NULLFLAGS"), std::string::npos);
  // check looks at a FoxPro table file alone, never reading the .fpt as a .dbt.
  ToolRun check = run({"check", test::fixture_path("pydbf_fp_cp866.dbf")});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find(".fpt"), std::string::npos) << check.out;
}

TEST_F(TextAndTypes, ControlCharactersNeverReachTheTerminalRaw) {
  test::TableSpec spec;
  spec.fields = {{"A", 'C', 20}};
  // The second literal is split because a hex escape takes every hex digit after it: "\x9b2J"
  // would read as the escape \x9b2.
  spec.records = {test::record(spec, {"\x1b[31mred\x07\t"}), test::record(spec, {"\x9b" "2J"})};
  std::string t = dir_.path("t.dbf");
  test::write_table(t, spec);
  // Under latin1 the byte 0x9B becomes U+009B, a control character that terminals may take as the
  // start of an escape sequence, so it has to be escaped just like ESC.
  ToolRun r = run({"dump", t, "--encoding", "latin1"});
  EXPECT_NE(r.out.find("\\x1b[31mred\\x07\\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\u009b2J"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // C2 9B is U+009B in UTF-8, the form in which it would reach the terminal if it were printed
  // raw.
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
