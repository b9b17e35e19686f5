// quillbox info TABLE
#include <cstdio>

#include "code_pages.h"
#include "commands.h"
#include "output_formats.h"
#include "table_encoding.h"

namespace quillbox::tool {
namespace {

const char* version_meaning(int version) {
  switch (version) {
    case 0x03: return "dBASE III, no memo file";
    case 0x83: return "dBASE III with memo file";
    case 0x8B: return "dBASE IV with memo file";
    case 0x30: return "Visual FoxPro, read only";
    case 0x31: return "Visual FoxPro with autoincrement fields, read only";
    case 0x32: return "Visual FoxPro with varchar fields, read only";
    case 0xF5: return "FoxPro 2 with memo file, read only";
    case 0xFB: return "FoxBASE with memo file, read only";
    default: return "not a version this library knows";
  }
}

std::string memo_description(const TableInfo& info) {
  if (!info.has_memo_fields) return "none";
  std::string layout = info.memo_layout == 0   ? "512-byte blocks, texts ended by 1A 1A"
                       : info.memo_layout == 1 ? "blocks with headers"
                                               : "FoxPro .fpt, blocks with type and length";
  if (!info.memo_file_open) return layout + " (memo file could not be opened)";
  return layout + "\nmemo block     " + std::to_string(info.memo_block_size) + " bytes" +
         "\nmemo file size " + std::to_string(info.memo_file_size) + " bytes";
}

std::string code_page_description(int driver) {
  char text[64];
  std::string name = code_page_of_driver(static_cast<uint8_t>(driver));
  std::snprintf(text, sizeof text, "0x%02X (%s)", driver,
                driver == 0 ? "none named" : name.empty() ? "not one quillbox knows" : name.c_str());
  return text;
}

void print_key_file(const std::string& path, const KeyFileSummary& k, const TextCodec& codec) {
  std::printf("key file       %s\n", path.c_str());
  std::printf("  expression     %s\n", escape_controls(codec.to_utf8(k.expression)).c_str());
  std::printf("  key type       %c (%s)\n", k.key_type, k.key_type == 'N' ? "numeric, 8-byte double" : "character");
  std::printf("  key length     %d\n", k.key_length);
  std::printf("  entry size     %d\n", k.entry_size);
  std::printf("  keys per page  %d\n", k.keys_per_page);
  std::printf("  unique         %s\n", k.unique ? "yes" : "no");
  std::printf("  root page      %u%s\n", k.root_page, k.root_page == 0 ? " (no page yet)" : "");
  std::printf("  next free page %u\n", k.next_free_page);
  std::printf("  size           %llu bytes\n", static_cast<unsigned long long>(k.file_size));
}

}  // namespace

int run_info(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--encoding", "--ndx"});
  if (print_help_if_asked(args, "info")) return kSuccess;
  expect_words(args, 1, "quillbox info TABLE [--ndx FILE]... [--encoding NAME]");
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  std::vector<std::string> key_files = all_values(args, "--ndx");
  if (Outcome opened = session.open_key_files(key_files); !opened.ok()) return report_refusal(path, opened);
  TableInfo info = session.info();
  TableEncoding encoding = table_encoding(encoding_option(args), path, info.code_page);
  std::printf("table          %s\n", path.c_str());
  std::printf("version        %d (0x%02X, %s)\n", info.version, info.version, version_meaning(info.version));
  std::printf("last update    %04d-%02d-%02d\n", info.year, info.month, info.day);
  if (info.header_record_count != info.record_count) {
    std::printf("records        %u (the header counts %u)\n", info.record_count, info.header_record_count);
  } else {
    std::printf("records        %u\n", info.record_count);
  }
  std::printf("header length  %d\n", info.header_length);
  std::printf("record length  %d\n", info.record_length);
  std::printf("code page      %s\n", code_page_description(info.code_page).c_str());
  std::printf("text read as   %s (%s)\n", encoding.name.c_str(), encoding.source.c_str());
  std::printf("memo           %s\n", memo_description(info).c_str());
  std::vector<FieldInfo> fields = session.fields();
  std::printf("fields         %zu\n", fields.size());
  std::printf("  %3s %-11s %-4s %5s %8s\n", "#", "name", "type", "width", "decimals");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldInfo& f = fields[i];
    std::string name = escape_controls(encoding.codec->to_utf8(f.name));
    std::printf("  %3zu %-11s %-4c %5d %8d\n", i + 1, name.c_str(), f.type, f.width, f.decimals);
  }
  std::vector<TagSummary> tags = session.tags();
  std::printf("tags           %zu\n", tags.size());
  if (!tags.empty()) std::printf("  %-11s %-4s %-6s %s\n", "name", "type", "unique", "expression");
  for (const TagSummary& t : tags) {
    std::printf("  %-11s %-4c %-6s %s\n", t.name.c_str(), t.key_type, t.unique ? "yes" : "no", t.expression.c_str());
  }
  for (const std::string& key_file : key_files) print_key_file(key_file, session.key_file(key_file), *encoding.codec);
  return kSuccess;
}

}  // namespace quillbox::tool
