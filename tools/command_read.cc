// The commands that only read: quillbox dump and quillbox get. They open the
// table read-only, so its files stay exactly as they were.
#include <cstdio>

#include "commands.h"
#include "output_formats.h"

namespace quillbox::tool {

int run_dump(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--format", "--tag"});
  if (print_help_if_asked(args, "dump")) return kSuccess;
  expect_words(args, 1, "quillbox dump TABLE [--tag NAME] [--format table|csv|jsonl]");
  auto format = args.options.find("--format");
  DumpFormat dump_format = parse_dump_format(format == args.options.end() ? "table" : format->second);
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  // Record order, or the key order of a tag.
  std::vector<int32_t> order;
  auto tag = args.options.find("--tag");
  if (tag != args.options.end() && !session.tag_order(tag->second, order)) {
    std::fprintf(stderr, "quillbox: %s: no tag %s\n", path.c_str(), tag->second.c_str());
    return kRefused;
  }
  size_t next = 0;
  auto step = [&] {
    if (tag == args.options.end()) return session.read();
    while (next < order.size()) {
      if (session.go_to(order[next++]).ok()) return true;
    }
    return false;
  };

  std::vector<FieldInfo> fields = session.fields();
  std::unique_ptr<DumpWriter> writer = make_dump_writer(dump_format, stdout);
  writer->begin(fields);
  // A value the library refuses (a bad date) shows as it gives it, and a
  // header that counts records the file doesn't hold has said so at the
  // open: the dump goes on with what it can read and ends with status 1.
  TableInfo info = session.info();
  int status = info.header_record_count != info.record_count ? kRefused : kSuccess;
  while (step()) {
    DumpRecord record{session.record_number(), session.deleted(), {}};
    for (const FieldInfo& field : fields) {
      std::string value;
      Outcome got = session.get(field.name, value);
      if (!got.ok()) {
        std::fprintf(stderr, "quillbox: %s: record %d, field %s: %s\n", path.c_str(), record.record_number,
                     field.name.c_str(), got.text.c_str());
        status = kRefused;
      }
      record.values.push_back(value);
    }
    writer->record(record);
  }
  return status;
}

int run_get(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {});
  if (print_help_if_asked(args, "get")) return kSuccess;
  expect_words(args, 3, "quillbox get TABLE RECNO FIELD");
  const std::string& path = args.words[0];
  int32_t record_number = parse_record_number(args.words[1]);

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  if (Outcome moved = session.go_to(record_number); !moved.ok()) return report_refusal(path, moved);
  std::string value;
  if (Outcome got = session.get(args.words[2], value); !got.ok()) return report_refusal(path, got);
  std::printf("%s\n", latin1_to_utf8(value).c_str());
  return kSuccess;
}

}  // namespace quillbox::tool
