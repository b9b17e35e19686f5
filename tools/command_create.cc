// quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]... [--memo-layout 3|4] [--block-size N]
//                                                       [--encoding NAME]
#include <algorithm>
#include <cstdio>

#include "code_pages.h"
#include "commands.h"
#include "table_encoding.h"

namespace quillbox::tool {

namespace {

// --memo-layout 3|4 and --block-size N (layout 4 only; default 512).
MemoFileChoice parse_memo_options(const Arguments& args, const std::vector<FieldInfo>& fields) {
  auto layout = args.options.find("--memo-layout");
  auto block_size = args.options.find("--block-size");
  MemoFileChoice memo;
  if (layout == args.options.end() && block_size == args.options.end()) return memo;
  bool has_memo = std::any_of(fields.begin(), fields.end(), [](const FieldInfo& f) { return f.type == 'M'; });
  if (!has_memo) throw UsageError{"--memo-layout and --block-size need a memo field (M)"};
  if (layout != args.options.end()) {
    if (layout->second != "3" && layout->second != "4") {
      throw UsageError{"--memo-layout is 3 (512-byte blocks) or 4 (block headers), not '" + layout->second + "'"};
    }
    memo.layout = layout->second == "3" ? 0 : 1;
  }
  if (block_size != args.options.end()) {
    if (memo.layout == 0) throw UsageError{"--block-size goes with --memo-layout 4"};
    const std::string& text = block_size->second;
    bool digits = !text.empty() && text.size() <= 5 &&
                  std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    int size = digits ? std::stoi(text) : 0;
    if (size == 0 || size % 512 != 0 || size > 65024) {
      throw UsageError{"--block-size is a multiple of 512 from 512 to 65024, not '" + text + "'"};
    }
    memo.block_size = size;
  }
  return memo;
}

// The language driver byte for --encoding (default cp1252); the name must be
// one iconv knows and one a driver byte names.
uint8_t parse_code_page(const Arguments& args) {
  std::string name = encoding_option(args).empty() ? "cp1252" : encoding_option(args);
  named_encoding(name);
  uint8_t driver = driver_of_code_page(name);
  if (driver == 0) {
    throw UsageError{"no code page byte names '" + name +
                     "'; a new table takes one of cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, ..."};
  }
  return driver;
}

}  // namespace

int run_create(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--memo-layout", "--block-size", "--encoding"});
  if (print_help_if_asked(args, "create")) return kSuccess;
  if (args.words.size() < 2) {
    throw UsageError{"usage: quillbox create TABLE FIELD:TYPE:WIDTH[:DECIMALS]... "
                     "[--memo-layout 3|4] [--block-size N] [--encoding NAME]"};
  }
  std::vector<FieldInfo> fields;
  for (size_t i = 1; i < args.words.size(); ++i) fields.push_back(parse_field_spec(args.words[i]));
  MemoFileChoice memo = parse_memo_options(args, fields);
  uint8_t code_page = parse_code_page(args);

  Outcome created = TableSession::create(args.words[0], fields, memo, code_page);
  if (!created.ok()) {
    std::fprintf(stderr, "quillbox: %s\n", created.text.c_str());
    return kRefused;
  }
  return kSuccess;
}

}  // namespace quillbox::tool
