// quillbox info TABLE
#include <cstdio>

#include "commands.h"

namespace quillbox::tool {
namespace {

const char* version_meaning(int version) {
  switch (version) {
    case 0x03: return "dBASE III, no memo file";
    case 0x83: return "dBASE III with memo file";
    case 0x8B: return "dBASE IV with memo file";
    default: return "not a version this library knows";
  }
}

std::string memo_description(const TableInfo& info) {
  if (!info.has_memo_fields) return "none";
  std::string layout = info.memo_layout == 0 ? "512-byte blocks, texts ended by 1A 1A"
                                             : "blocks with headers";
  if (!info.memo_file_open) return layout + " (memo file could not be opened)";
  return layout + "\nmemo block     " + std::to_string(info.memo_block_size) + " bytes" +
         "\nmemo file size " + std::to_string(info.memo_file_size) + " bytes";
}

}  // namespace

int run_info(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "info")) return kSuccess;
  expect_words(args, 1, "quillbox info TABLE");
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  TableInfo info = session.info();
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
  std::printf("memo           %s\n", memo_description(info).c_str());
  std::vector<FieldInfo> fields = session.fields();
  std::printf("fields         %zu\n", fields.size());
  std::printf("  %-11s %-4s %5s %8s\n", "name", "type", "width", "decimals");
  for (const FieldInfo& f : fields) {
    std::printf("  %-11s %-4c %5d %8d\n", f.name.c_str(), f.type, f.width, f.decimals);
  }
  std::vector<TagSummary> tags = session.tags();
  std::printf("tags           %zu\n", tags.size());
  if (!tags.empty()) std::printf("  %-11s %-4s %-6s %s\n", "name", "type", "unique", "expression");
  for (const TagSummary& t : tags) {
    std::printf("  %-11s %-4c %-6s %s\n", t.name.c_str(), t.key_type, t.unique ? "yes" : "no", t.expression.c_str());
  }
  return kSuccess;
}

}  // namespace quillbox::tool
