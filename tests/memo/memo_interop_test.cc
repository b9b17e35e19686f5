// Independent readers read back the memo texts we write and rewrite, empty
// ones among them: Perl's XBase module (libdbd-xbase-perl) in both layouts,
// python3-dbfread and python3-dbf in the 512-block layout. dbfread's
// block-header reader takes the length word for the text's length and
// assumes 512-byte blocks, so it is no judge of that layout, and python3-dbf
// reads no dBASE IV tables. In the 512-block layout XBase misses a terminator
// pair that straddles two blocks; texts of 511 bytes modulo 512 are left to
// the Python readers there.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "memo/memo_phases.h"
#include "support/commands.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using test::successful_output;
using test::hex;

constexpr const char* kPerlReader =
    "perl -MXBase -e 'my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;"
    " for my $i (0 .. $t->last_record) { my (undef, $note) = $t->get_record($i, \"NOTE\");"
    " print unpack(\"H*\", defined $note ? $note : \"\"), \"\\n\" }' ";

// A Python that has `module`, or nullopt.
std::optional<std::string> python_with(const char* module) {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (successful_output(std::string(python) + " -c 'import " + module + "' 2>/dev/null")) return std::string(python);
  }
  return std::nullopt;
}

// Each record's NOTE in hex, one line each, as a Python module reads them.
struct PythonReader {
  const char* module;
  const char* package;  // the Debian package
  const char* script;
};

void PrintTo(const PythonReader& reader, std::ostream* out) { *out << reader.module; }

const PythonReader kPythonReaders[] = {
    {"dbfread", "python3-dbfread",
     "import sys; from dbfread import DBF\n"
     "for r in DBF(sys.argv[1], encoding=\"latin1\"): print((r[\"NOTE\"] or \"\").encode(\"latin1\").hex())"},
    {"dbf", "python3-dbf",
     "import sys, dbf\n"
     "t = dbf.Table(sys.argv[1], codepage=\"cp1252\"); t.open()\n"
     "for r in t: print((r.note or \"\").encode(\"cp1252\").hex())"},
};

// Printable text with line ends and latin-1 letters; never 1A or NUL.
std::string text(size_t length, char seed) {
  static const std::string pieces = "Memo line \xe9t\xe9 \xfc\xdf, \r\n";
  std::string t;
  for (size_t i = 0; t.size() < length; ++i) t += i % 7 == 0 ? seed : pieces[i % pieces.size()];
  return t.substr(0, length);
}

class MemoInterop : public ::testing::Test {
 protected:
  // Writes records with the given texts, then rewrites some, and gives the
  // texts the table holds at the end, in record order.
  std::vector<std::string> write_table(uint8_t layout, uint16_t block_size) {
    test::TableSpec spec;
    spec.version = layout == kMemoLayout512 ? 0x83 : 0x8B;
    spec.fields = {{"ID", 'C', 4}, {"NOTE", 'M', 10}};
    path_ = dir_.path("t.dbf");
    test::write_table(path_, spec);
    EXPECT_EQ(create_memo_file(dir_.path("t.dbt").c_str(), layout, block_size), 0);

    std::vector<std::string> texts = {"Hello, memo.", text(509, 'a'), text(510, 'b'), text(511, 'c'),
                                      "",             text(700, 'd'), text(1024, 'e'), text(1500, 'f'),
                                      text(2000, 'g'), text(1023, 'h')};
    vellumData table;
    EXPECT_EQ(vellum_open(&table, path_.c_str()), 0);
    FieldDesc& note = *find_field(table, "NOTE");
    for (const std::string& t : texts) {
      EXPECT_EQ(set_memo_text(table, note, t.c_str()), 0);
      EXPECT_EQ(vellum_write(&table), 0);
    }
    // Grow, shrink, keep, empty, and grow again what moved before.
    const std::vector<std::pair<int, std::string>> rewrites = {
        {1, text(1500, 'F')}, {8, "five!"}, {6, text(700, 'D')}, {3, ""}, {2, text(3000, 'x')},
        {1, text(1600, 'y')}, {10, text(511, 'z')}};
    for (const auto& [record, t] : rewrites) {
      EXPECT_EQ(vellum_go_to(&table, record), 0);
      EXPECT_EQ(set_memo_text(table, note, t.c_str()), 0);
      EXPECT_EQ(vellum_update(&table), 0);
      texts[record - 1] = t;
    }
    vellum_close(&table);
    return texts;
  }

  test::TempDir dir_;
  std::string path_;
};

class PerlReadsMemo : public MemoInterop,
                      public ::testing::WithParamInterface<std::pair<uint8_t, uint16_t>> {};

TEST_P(PerlReadsMemo, TextsWeWroteAndRewrote) {
  if (!successful_output("perl -MXBase -e 1 2>/dev/null")) {
    GTEST_SKIP() << "Perl's XBase module (Debian package libdbd-xbase-perl) is not installed";
  }
  auto [layout, block_size] = GetParam();
  std::vector<std::string> texts = write_table(layout, block_size);
  std::optional<std::string> out = successful_output(kPerlReader + path_);
  ASSERT_TRUE(out) << "perl failed on " << path_;
  std::istringstream lines(*out);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "record " << i + 1;
    if (layout == kMemoLayout512 && texts[i].size() % 512 == 511) continue;  // see above
    EXPECT_EQ(line, hex(texts[i])) << "record " << i + 1;
  }
}

class PythonReadsMemo : public MemoInterop, public ::testing::WithParamInterface<PythonReader> {};

TEST_P(PythonReadsMemo, TextsWeWroteAndRewroteIn512ByteBlocks) {
  const PythonReader& reader = GetParam();
  std::optional<std::string> python = python_with(reader.module);
  if (!python) GTEST_SKIP() << reader.module << " (Debian package " << reader.package << ") is not installed";
  std::vector<std::string> texts = write_table(kMemoLayout512, 512);
  std::optional<std::string> out = successful_output(*python + " -c '" + reader.script + "' " + path_);
  ASSERT_TRUE(out) << reader.module << " failed on " << path_;
  std::istringstream lines(*out);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "record " << i + 1;
    EXPECT_EQ(line, hex(texts[i])) << "record " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, PythonReadsMemo, ::testing::ValuesIn(kPythonReaders),
                         [](const auto& info) { return std::string(info.param.module); });

INSTANTIATE_TEST_SUITE_P(Layouts, PerlReadsMemo,
                         ::testing::Values(std::pair<uint8_t, uint16_t>{kMemoLayout512, 512},
                                           std::pair<uint8_t, uint16_t>{kMemoLayoutBlocks, 512},
                                           std::pair<uint8_t, uint16_t>{kMemoLayoutBlocks, 1024}));

}  // namespace
}  // namespace quillbox
