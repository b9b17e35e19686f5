// Makes seed inputs for the memo, mdx and ndx targets with the library itself:
// memo files holding texts it stored, .mdx files of tags it built and key
// files it defined, each over the fixed table its target uses.
// Usage: fuzz_make_seeds CORPUS_FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "fuzz_support.h"
#include "fuzz_tables.h"

namespace {

using namespace quillbox;

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  fuzz::write_bytes(path, bytes.data(), bytes.size());
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

// A memo seed: the fixed table with blank memo fields, texts stored through
// update, then the digit bytes of the blocks the records ended up naming.
void memo_seed(const std::string& out, uint8_t version_byte, uint16_t block_size) {
  fuzz::clear_scratch();
  uint8_t blank[fuzz::kMemoDigitBytes];
  std::fill(std::begin(blank), std::end(blank), 0xE0);  // blank fields
  std::vector<uint8_t> table_bytes = fuzz::memo_table(version_byte, blank);
  std::string path = fuzz::scratch_path("m.dbf");
  fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  create_memo_file(fuzz::scratch_path("m.dbt").c_str(), (version_byte & 1) ? kMemoLayoutBlocks : kMemoLayout512,
                   block_size);
  std::vector<uint8_t> seed = {version_byte};
  {
    Vellum table;
    table.open(path.c_str());
    for (int32_t record = 1; record <= 3; ++record) {
      table.go_to(record);
      table.setfld("NOTE", std::string(100 * record * record, 'x').c_str());
      table.setfld("MORE", record == 2 ? "" : "short text");
      table.update();
    }
    // A text that shrinks leaves a free run behind in the block layout.
    table.go_to(3);
    table.setfld("NOTE", "now short");
    table.update();
    table.close();
  }
  // The records' block numbers, each below 24, as digit bytes.
  std::vector<uint8_t> dbf = read_bytes(path);
  size_t header_length = dbf[8] | (dbf[9] << 8), record_length = dbf[10] | (dbf[11] << 8);
  for (size_t r = 0; r < fuzz::kMemoRecords; ++r) {
    for (size_t f = 0; f < 2; ++f) {
      std::string digits(reinterpret_cast<char*>(dbf.data()) + header_length + r * record_length + 9 + 10 * f, 10);
      unsigned long block = std::strtoul(digits.c_str(), nullptr, 10);
      seed.push_back(block == 0 ? 0xE0 : static_cast<uint8_t>(block));
    }
  }
  std::vector<uint8_t> memo = read_bytes(fuzz::scratch_path("m.dbt"));
  seed.insert(seed.end(), memo.begin(), memo.end());
  save(out, seed);
}

// An mdx seed: the fixed table, its production file with the given tags,
// after `extra` more records were written (so the pages split).
void mdx_seed(const std::string& out, const std::vector<std::pair<const char*, const char*>>& tags, bool unique,
              int extra) {
  fuzz::clear_scratch();
  std::vector<uint8_t> table_bytes = fuzz::mdx_table();
  table_bytes[28] = 0;  // the production file is made below
  std::string path = fuzz::scratch_path("x.dbf");
  fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  {
    Vellum table;
    table.open(path.c_str());
    production_mdx_create(table.data());
    set_create_unique(unique);
    for (const auto& [name, expression] : tags) tag_create(table.data(), name, expression);
    set_create_unique(false);
    for (int n = 0; n < extra; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "W%04d", (n * 7919) % 10000);
      table.setfld("NAME", name);
      table.setfld("AMOUNT", std::to_string(n * 3 % 1000).c_str());
      table.setfld("BORN", "19991231");
      table.write();
    }
    table.close();
  }
  save(out, read_bytes(fuzz::scratch_path("x.mdx")));
}

// An ndx seed: a key file over the fixed table, after `extra` more records
// were written (so the pages split).
void ndx_seed(const std::string& out, const char* expression, bool unique, int extra) {
  fuzz::clear_scratch();
  std::vector<uint8_t> table_bytes = fuzz::ndx_table();
  std::string path = fuzz::scratch_path("x.dbf");
  fuzz::write_bytes(path, table_bytes.data(), table_bytes.size());
  {
    Vellum table;
    table.open(path.c_str());
    set_create_unique(unique);
    define_key_file(table.data(), fuzz::scratch_path("x.ndx").c_str(), expression);
    set_create_unique(false);
    for (int n = 0; n < extra; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "W%04d", (n * 7919) % 10000);
      table.setfld("NAME", name);
      table.setfld("AMOUNT", std::to_string(n * 3 % 1000).c_str());
      table.setfld("BORN", "19991231");
      table.write();
    }
    table.close();
  }
  save(out, read_bytes(fuzz::scratch_path("x.ndx")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  std::string corpus = argv[1];
  memo_seed(corpus + "/memo/made_512", 0x00, 512);
  memo_seed(corpus + "/memo/made_blocks_512", 0x01, 512);
  memo_seed(corpus + "/memo/made_blocks_1024", 0x03, 1024);
  mdx_seed(corpus + "/mdx/made_name", {{"NAME", "NAME"}}, false, 0);
  mdx_seed(corpus + "/mdx/made_three", {{"NAME", "NAME"}, {"AMOUNT", "AMOUNT"}, {"BORN", "BORN"}}, false, 0);
  mdx_seed(corpus + "/mdx/made_unique_pair", {{"NB", "NAME+BORN"}}, true, 0);
  mdx_seed(corpus + "/mdx/made_split", {{"NAME", "NAME"}, {"AMOUNT", "AMOUNT"}}, false, 90);
  ndx_seed(corpus + "/ndx/made_name", "NAME", false, 0);
  ndx_seed(corpus + "/ndx/made_amount", "AMOUNT", false, 0);
  ndx_seed(corpus + "/ndx/made_unique_pair", "NAME+BORN", true, 0);
  ndx_seed(corpus + "/ndx/made_split", "NAME", false, 200);
  ndx_seed(corpus + "/ndx/made_split_amount", "AMOUNT", false, 200);
  return 0;
}
