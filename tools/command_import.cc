// quillbox import TABLE FILE [--format csv|jsonl] [--encoding NAME]
//                 [--create FIELD:TYPE:WIDTH[:DECIMALS]... [--memo-layout 3|4] [--block-size N]]
//
// All or nothing: every row is first tried on the table opened read-only,
// each value set as `set` sets it and each key of a unique tag looked for;
// only when every row is taken is the table opened for writing, in bulk
// mode, and the rows appended. A refused row leaves every file as it was (a
// table made by --create is removed again).
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>

#include "commands.h"
#include "import_rows.h"
#include "progress_line.h"
#include "table_encoding.h"

namespace quillbox::tool {
namespace {

constexpr const char* kImportUsage =
    "quillbox import TABLE FILE [--format csv|jsonl] [--encoding NAME]\n"
    "       [--create FIELD:TYPE:WIDTH[:DECIMALS]... [--memo-layout 3|4] [--block-size N]]";

// The table's fields by the names the file's columns give them (UTF-8, any
// letter case), each name looked up once.
class Columns {
 public:
  Columns(const std::vector<FieldInfo>& fields, const TextCodec& codec) {
    for (const FieldInfo& field : fields) {
      std::string name = upper(codec.to_utf8(field.name));
      if (!by_name_.count(name)) by_name_[name] = field;  // the first field of a name, as setfld takes it
    }
  }

  // The field a column names; null when the table has none of that name.
  const FieldInfo* find(const std::string& column) const {
    auto found = by_name_.find(upper(column));
    return found == by_name_.end() ? nullptr : &found->second;
  }

 private:
  static std::string upper(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  }
  std::map<std::string, FieldInfo> by_name_;
};

// A date written as dump --typed writes it, YYYY-MM-DD, in the stored form
// YYYYMMDD; every other text as it stands.
std::string stored_form(const FieldInfo& field, const std::string& text) {
  bool iso_date = text.size() == 10 && text[4] == '-' && text[7] == '-';
  if (field.type != 'D' || !iso_date) return text;
  return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
}

// Fills the record from the row: a blank record, then each value set as
// `set` sets it. A value that is refused throws ImportError naming the row
// and the field; warnings are printed when `warn`.
void fill_record(TableSession& session, const ImportRow& row, const Columns& columns,
                 const TableEncoding& encoding, bool warn) {
  session.blank();
  for (const ImportCell& cell : row.cells) {
    auto place = [&] { return row.place() + ", field " + cell.column; };
    const FieldInfo* field = columns.find(cell.column);
    if (field == nullptr) throw ImportError{place(), "the table has no field " + cell.column};
    if (!cell.text) continue;  // no value: the field stays blank
    std::string value;
    if (!encoding.codec->from_utf8(stored_form(*field, *cell.text), value)) {
      throw ImportError{place(), "the value holds a character the table's code page (" + encoding.name +
                                     ") can't hold"};
    }
    Outcome set = session.set(field->name, value);
    if (!set.ok()) throw ImportError{place(), set.text};
    if (warn && !set.text.empty()) report_warning({0, place() + ": " + set.text});
  }
}

// The unique tags of the table with the keys they hold; a row whose key one
// of them holds already (or an earlier row gave) is refused.
class UniqueKeys {
 public:
  explicit UniqueKeys(TableSession& session) {
    for (const TagSummary& tag : session.tags()) {
      if (!tag.unique) continue;
      std::vector<std::string> keys;
      session.tag_keys(tag.name, keys);
      tags_.push_back({tag.name, std::set<std::string>(keys.begin(), keys.end())});
    }
  }

  void take(const TableSession& session, const ImportRow& row) {
    for (UniqueTag& tag : tags_) {
      std::string key;
      if (!session.record_key(tag.name, key)) continue;
      if (!tag.keys.insert(key).second) {
        throw ImportError{row.place(), "tag " + tag.name + " admits each key once and holds this row's key already"};
      }
    }
  }

 private:
  struct UniqueTag {
    std::string name;
    std::set<std::string> keys;
  };
  std::vector<UniqueTag> tags_;
};

struct ImportJob {
  std::string table;
  std::string file;
  ImportFormat format;
  std::string encoding_option;
  uint64_t file_size = 0;
};

std::unique_ptr<RowReader> rows_of(const ImportJob& job) {
  std::string problem;
  std::unique_ptr<RowReader> rows = open_rows(job.file, job.format, problem);
  if (!rows) throw ImportError{job.file, problem};
  return rows;
}

// The trial on the table opened read-only: every row filled, every unique
// key looked for. False when the table can't be opened (said why); `count`
// takes the number of rows; ImportError for the first refused one.
bool check_rows(const ImportJob& job, uint64_t& count) {
  TableSession trial;
  if (!open_or_report(trial, job.table, Access::read_only)) return false;
  TableEncoding encoding = table_encoding(job.encoding_option, job.table, trial.info().code_page);
  Columns columns(trial.fields(), *encoding.codec);
  UniqueKeys unique(trial);
  std::unique_ptr<RowReader> rows = rows_of(job);
  std::string what = "checking " + job.file;
  show_progress(what.c_str(), 0, job.file_size);
  ImportRow row;
  count = 0;
  try {
    while (rows->next(row)) {
      fill_record(trial, row, columns, encoding, false);
      unique.take(trial, row);
      if (++count % 4096 == 0) show_progress(what.c_str(), rows->bytes_read(), job.file_size);
    }
  } catch (const ImportError&) {
    show_progress(what.c_str(), job.file_size, job.file_size);
    throw;
  }
  show_progress(what.c_str(), job.file_size, job.file_size);
  return true;
}

// The rows appended for real, in bulk mode; `expected` rows, as the trial
// counted them. The status the command ends with.
int append_rows(const ImportJob& job, uint64_t expected) {
  TableSession session;
  if (!open_or_report(session, job.table, Access::read_write, true)) return kRefused;
  TableEncoding encoding = table_encoding(job.encoding_option, job.table, session.info().code_page);
  Columns columns(session.fields(), *encoding.codec);
  const uint32_t first = session.info().record_count + 1;
  std::string what = "importing " + job.file;
  show_progress(what.c_str(), 0, job.file_size);
  ImportRow row;
  uint64_t count = 0;
  // Whatever stops the rows now (the file or the table changed since the
  // trial, a failed write) is reported with what was already appended.
  auto stopped = [&](const std::string& place, const std::string& why) {
    show_progress(what.c_str(), job.file_size, job.file_size);
    std::fprintf(stderr, "quillbox: %s: %s: %s\n", job.table.c_str(), place.c_str(), why.c_str());
    if (count > 0) {
      std::fprintf(stderr, "quillbox: %s: the %llu rows before it were appended as records %u to %llu\n",
                   job.table.c_str(), static_cast<unsigned long long>(count), first,
                   static_cast<unsigned long long>(first + count - 1));
    }
    close_or_report(session, job.table);
    return kRefused;
  };
  try {
    std::unique_ptr<RowReader> rows = rows_of(job);
    while (rows->next(row)) {
      fill_record(session, row, columns, encoding, true);
      Outcome written = session.write();
      if (!written.ok()) {
        std::string why = !written.text.empty() ? written.text
                                                : "the record could not be written (code " +
                                                      std::to_string(written.code) + ")";
        // A record an index failed to take is in the table all the same.
        if (written.code == kIndexWriteFailed) {
          why += "; it was stored as record " + std::to_string(first + count) + ", which an index lacks";
        }
        return stopped(row.place(), why);
      }
      if (++count % 4096 == 0) show_progress(what.c_str(), rows->bytes_read(), job.file_size);
    }
  } catch (const ImportError& e) {
    return stopped(e.place, e.message + " (the file changed since it was checked)");
  }
  show_progress(what.c_str(), job.file_size, job.file_size);
  if (count != expected) return stopped(job.file, "the file changed since it was checked");
  if (!close_or_report(session, job.table)) return kRefused;
  if (count == 0) {
    std::printf("0 records imported\n");
  } else {
    std::printf("%llu records imported (%u to %llu)\n", static_cast<unsigned long long>(count), first,
                static_cast<unsigned long long>(first + count - 1));
  }
  return kSuccess;
}

// --create: the new table, made before the trial. False after saying why
// it can't be made; `memo` tells whether it has a memo file.
bool create_table_for(const Arguments& args, const ImportJob& job, bool& memo) {
  std::vector<FieldInfo> fields;
  for (size_t i = 2; i < args.words.size(); ++i) fields.push_back(parse_field_spec(args.words[i]));
  MemoFileChoice memo_file = memo_file_option(args, fields);
  memo = false;
  for (const FieldInfo& field : fields) memo = memo || field.type == 'M';
  Outcome created = TableSession::create(job.table, fields, memo_file, new_table_code_page(args));
  if (!created.ok()) std::fprintf(stderr, "quillbox: %s\n", created.text.c_str());
  return created.ok();
}

}  // namespace

int run_import(const std::vector<std::string>& argv) {
  Arguments args = parse_arguments(argv, {"--format", "--encoding", "--memo-layout", "--block-size"},
                                   {"--create"});
  if (print_help_if_asked(args, "import")) return kSuccess;
  bool create = args.flags.count("--create") != 0;
  if (args.words.size() < 2 || (create && args.words.size() < 3) || (!create && args.words.size() > 2)) {
    throw UsageError{std::string("usage: ") + kImportUsage};
  }
  if (!create && (args.options.count("--memo-layout") || args.options.count("--block-size"))) {
    throw UsageError{"--memo-layout and --block-size go with --create"};
  }
  auto format = args.options.find("--format");
  ImportJob job{args.words[0], args.words[1],
                import_format(format == args.options.end() ? "" : format->second, args.words[1]),
                encoding_option(args)};
  struct stat info;
  if (stat(job.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Read twice (the trial, then the rows): a pipe can't be.
    std::fprintf(stderr, "quillbox: %s: not a file that can be read twice (save a pipe's rows to a file first)\n",
                 job.file.c_str());
    return kRefused;
  }
  job.file_size = static_cast<uint64_t>(info.st_size);
  bool memo = false;
  if (create && !create_table_for(args, job, memo)) return kRefused;
  // A refusal leaves no trace: a table made for the import goes again.
  auto refused = [&] {
    if (create) {
      if (memo) std::remove(memo_file_name(job.table).c_str());
      std::remove(job.table.c_str());
    }
    return kRefused;
  };
  uint64_t rows = 0;
  try {
    if (!check_rows(job, rows)) return refused();
  } catch (const ImportError& e) {
    std::fprintf(stderr, "quillbox: %s: %s: %s; nothing was imported\n", job.file.c_str(), e.place.c_str(),
                 e.message.c_str());
    return refused();
  }
  return append_rows(job, rows);
}

}  // namespace quillbox::tool
