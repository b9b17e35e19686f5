// The commands that only read: quillbox dump and quillbox get. They open the
// table read-only, so its files stay exactly as they were.
#include <cstdio>

#include "commands.h"
#include "output_formats.h"

namespace quillbox::tool {

int run_dump(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--format"});
  if (print_help_if_asked(args, "dump")) return kSuccess;
  expect_words(args, 1, "quillbox dump TABLE [--format table|csv|jsonl]");
  auto format = args.options.find("--format");
  DumpFormat dump_format = parse_dump_format(format == args.options.end() ? "table" : format->second);
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  std::vector<FieldInfo> fields = session.fields();
  std::unique_ptr<DumpWriter> writer = make_dump_writer(dump_format, stdout);
  writer->begin(fields);
  // A value the library refuses (a bad date) shows as it gives it; the dump
  // goes on and ends with status 1.
  int status = kSuccess;
  while (session.read()) {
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
