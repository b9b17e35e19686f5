// The commands that only read: quillbox dump and quillbox get. They open the
// table read-only, so its files stay exactly as they were.
#include <cstdio>
#include <strings.h>
#include <unistd.h>

#include "commands.h"
#include "output_formats.h"
#include "table_encoding.h"

namespace quillbox::tool {
namespace {

enum class DeletedRecords { include, skip, only };

DeletedRecords parse_deleted(const Arguments& args) {
  auto option = args.options.find("--deleted");
  if (option == args.options.end() || option->second == "include") return DeletedRecords::include;
  if (option->second == "skip") return DeletedRecords::skip;
  if (option->second == "only") return DeletedRecords::only;
  throw UsageError{"--deleted is include, skip or only, not '" + option->second + "'"};
}

bool wanted(DeletedRecords choice, bool deleted) {
  return choice == DeletedRecords::include || deleted == (choice == DeletedRecords::only);
}

// Every field in field order but the hidden _NullFlags of Visual FoxPro
// tables, under names that tell repeated ones apart.
std::vector<DumpColumn> dump_columns(const std::vector<FieldInfo>& fields, const TextCodec& codec,
                                     int version, std::vector<int>& field_numbers) {
  std::vector<std::string> names;
  std::vector<DumpColumn> columns;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == '0') continue;
    field_numbers.push_back(static_cast<int>(i + 1));
    names.push_back(codec.to_utf8(fields[i].name));
    columns.push_back({{}, fields[i], value_kind(fields[i], version)});
  }
  names = unique_column_names(names);
  for (size_t i = 0; i < columns.size(); ++i) columns[i].name = names[i];
  return columns;
}

// The number of the field FIELD names: its number, or the first field of
// that name (letter case aside); 0 when there is none.
int field_number(const std::string& field, const std::vector<FieldInfo>& fields, const TextCodec& codec) {
  bool digits = !field.empty() && field.find_first_not_of("0123456789") == std::string::npos;
  if (digits) return field.size() <= 5 ? std::stoi(field) : 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (strcasecmp(codec.to_utf8(fields[i].name).c_str(), field.c_str()) == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

}  // namespace

int run_dump(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--format", "--tag", "--ndx", "--encoding", "--deleted"}, {"--typed"});
  if (print_help_if_asked(args, "dump")) return kSuccess;
  expect_words(args, 1,
               "quillbox dump TABLE [--tag NAME | --ndx FILE] [--format table|csv|jsonl] [--typed] "
               "[--deleted include|skip|only] [--encoding NAME]");
  auto tag = args.options.find("--tag");
  auto key_file = args.options.find("--ndx");
  if (tag != args.options.end() && key_file != args.options.end()) {
    throw UsageError{"give --tag NAME or --ndx FILE, not both"};
  }
  auto format = args.options.find("--format");
  DumpOptions options;
  options.format = parse_dump_format(format == args.options.end() ? "table" : format->second);
  options.typed = args.flags.count("--typed") != 0;
  if (options.typed && options.format == DumpFormat::table) {
    throw UsageError{"--typed goes with --format csv or jsonl"};
  }
  DeletedRecords deleted = parse_deleted(args);
  options.deleted_column = options.format == DumpFormat::csv && deleted != DeletedRecords::skip;
  const std::string& path = args.words[0];

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  TableInfo info = session.info();
  TableEncoding encoding = table_encoding(encoding_option(args), path, info.code_page);
  // Record order, or the key order of a tag or a key file.
  std::vector<int32_t> order;
  if (tag != args.options.end() && !session.tag_order(tag->second, order)) {
    std::fprintf(stderr, "quillbox: %s: no tag %s\n", path.c_str(), tag->second.c_str());
    return kRefused;
  }
  if (key_file != args.options.end()) {
    if (Outcome opened = session.open_key_files({key_file->second}); !opened.ok()) {
      return report_refusal(path, opened);
    }
    order = session.key_order(key_file->second);
  }
  const bool in_key_order = tag != args.options.end() || key_file != args.options.end();
  size_t next = 0;
  auto step = [&] {
    if (!in_key_order) return session.read();
    while (next < order.size()) {
      if (session.go_to(order[next++]).ok()) return true;
    }
    return false;
  };

  std::vector<int> numbers;
  std::vector<DumpColumn> columns = dump_columns(session.fields(), *encoding.codec, info.version, numbers);
  std::unique_ptr<DumpWriter> writer = make_dump_writer(options, stdout);
  writer->begin(columns);
  // A value the library refuses (a bad date) shows as it gives it, and a
  // header that counts records the file doesn't hold has said so at the
  // open: the dump goes on with what it can read and ends with status 1.
  int status = info.header_record_count != info.record_count ? kRefused : kSuccess;
  while (step()) {
    DumpRecord record{session.record_number(), session.deleted(), {}};
    if (!wanted(deleted, record.deleted)) continue;
    for (size_t i = 0; i < columns.size(); ++i) {
      DumpValue value;
      Outcome got = session.get(numbers[i], value.text);
      if (!got.ok()) {
        std::fprintf(stderr, "quillbox: %s: record %d, field %s: %s\n", path.c_str(), record.record_number,
                     columns[i].name.c_str(), got.text.c_str());
        status = kRefused;
      }
      value.null = session.is_null(numbers[i]);
      value.binary = session.is_binary(numbers[i]);
      if (!value.binary) value.text = encoding.codec->to_utf8(value.text);
      record.values.push_back(std::move(value));
    }
    writer->record(record);
  }
  return status;
}

int run_get(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--encoding"});
  if (print_help_if_asked(args, "get")) return kSuccess;
  expect_words(args, 3, "quillbox get TABLE RECNO FIELD [--encoding NAME]");
  const std::string& path = args.words[0];
  int32_t record_number = parse_record_number(args.words[1]);

  TableSession session;
  if (!open_or_report(session, path, Access::read_only)) return kRefused;
  TableEncoding encoding = table_encoding(encoding_option(args), path, session.info().code_page);
  if (Outcome moved = session.go_to(record_number); !moved.ok()) return report_refusal(path, moved);
  int number = field_number(args.words[2], session.fields(), *encoding.codec);
  std::string value;
  if (Outcome got = session.get(number, value); !got.ok()) return report_refusal(path, got);
  if (session.is_binary(number) && !isatty(fileno(stdout))) {
    std::fwrite(value.data(), 1, value.size(), stdout);  // the bytes, for a file to receive
  } else if (session.is_binary(number)) {
    std::printf("%s\n", base64(value).c_str());  // never raw bytes to a terminal
  } else {
    std::printf("%s\n", encoding.codec->to_utf8(value).c_str());
  }
  return kSuccess;
}

}  // namespace quillbox::tool
