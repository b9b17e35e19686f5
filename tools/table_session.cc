/*
 * Wraps the engine's calls on one table, held in object_, so that commands deal in plain structs,
 * strings and Outcome values. A session is opened, read or changed, and closed, at the latest by
 * its destructor. Calls on the table object take their error text from it through outcome(); calls
 * that give only a code get a text written here. Key files are opened by path first and later
 * found again through key_files_.
 */
#include "table_session.h"

#include <cstdio>
#include <string>

#include <quillbox/engine.h>

namespace quillbox::tool {
namespace {

// The text comes with a length and needs no terminating zero, hence the precision in the format. A
// line end is added only when the message lacks one.
void print_to_stderr(const char* text, size_t length) {
  bool line_end = length > 0 && text[length - 1] == '\n';
  std::fprintf(stderr, "quillbox: %.*s%s", static_cast<int>(length), text, line_end ? "" : "\n");
}

}  // namespace

void route_library_messages_to_stderr() { set_message_handler(print_to_stderr); }

TableSession::TableSession() = default;

TableSession::~TableSession() { close(); }

// Pairs a code with the object's current error text, so it must follow directly on the failed
// call, before another one can change that text. In `outcome(object_.open(...))` the argument is
// evaluated first, which gives the right order.
Outcome TableSession::outcome(int code) { return {code, object_.whaterror()}; }

Outcome TableSession::open(const std::string& path, Access access, bool bulk) {
  // Answered without outcome(), which would ask the missing object for its text.
  if (!object_) return {1, "the vellum class could not be created"};
  set_bulk_mode(object_.data(), bulk);
  if (access == Access::read_only) {
    int code = open_table_read_only(object_.data(), path.c_str());
    return outcome(code);
  }
  return outcome(object_.open(path.c_str()));
}

Outcome TableSession::close() {
  if (!object_) return {};
  return outcome(object_.close());
}

// Copies the engine's layout into the tool's own struct. has_memo_fields isn't in the layout: it
// starts false and turns true at the first memo field.
TableInfo TableSession::info() const {
  TableLayout layout = table_layout(object_.data());
  TableInfo info{};
  info.version = layout.version;
  info.year = layout.year;
  info.month = layout.month;
  info.day = layout.day;
  info.record_count = layout.record_count;
  info.header_record_count = layout.header_record_count;
  info.header_length = layout.header_length;
  info.record_length = layout.record_length;
  info.code_page = layout.code_page;
  for (const FieldLayout& field : layout.fields) info.has_memo_fields |= field.memo;
  info.memo_layout = layout.memo_layout;
  info.memo_file_open = layout.memo_file_open;
  info.memo_block_size = layout.memo_block_size;
  info.memo_file_size = layout.memo_file_size;
  return info;
}

std::vector<FieldInfo> TableSession::fields() const {
  std::vector<FieldInfo> fields;
  for (const FieldLayout& f : table_layout(object_.data()).fields) {
    fields.push_back({f.name, f.type, f.width, f.decimals, f.memo});
  }
  return fields;
}

// False stands for any non-zero code, so a loop on read() ends at a failure just as it does at the
// end of the table.
bool TableSession::read() { return object_.read() == 0; }

void TableSession::read_ahead() { set_sequential_scan(object_.data(), true); }

Outcome TableSession::go_to(int32_t record_number) { return outcome(object_.go_to(record_number)); }

int32_t TableSession::record_number() const { return current_record_number(object_.data()); }

bool TableSession::deleted() const { return current_record_deleted(object_.data()); }

Outcome TableSession::get(const std::string& field, std::string& value) {
  return outcome(object_.getfld(field.c_str(), value));
}

Outcome TableSession::get(int field_number, std::string& value) {
  return outcome(vellum_getfld_at(&object_.data(), field_number, value));
}

bool TableSession::is_null(int field_number) { return field_is_null(object_.data(), field_number); }

bool TableSession::is_binary(int field_number) { return field_is_binary(object_.data(), field_number); }

Outcome TableSession::set(const std::string& field, const std::string& value) {
  return outcome(object_.setfld(field.c_str(), value.c_str()));
}

void TableSession::blank() { blank_record(object_.data()); }

Outcome TableSession::write() { return outcome(object_.write()); }

Outcome TableSession::update() { return outcome(object_.update()); }

// Works from the path alone and leaves object_ untouched, so the new table isn't open in this
// session afterwards; the error text comes from `problem` instead.
Outcome TableSession::create(const std::string& path, const std::vector<FieldInfo>& fields,
                             const MemoFileChoice& memo, uint8_t code_page) {
  std::vector<NewField> new_fields;
  for (const FieldInfo& f : fields) new_fields.push_back({f.name, f.type, f.width, f.decimals});
  NewMemoFile memo_file;
  // Layout 0 picks the 512 layout; any other number picks the one with blocks.
  memo_file.layout = memo.layout == 0 ? kMemoLayout512 : kMemoLayoutBlocks;
  memo_file.block_size = static_cast<uint16_t>(memo.block_size);
  std::string problem;
  int code = create_table(path.c_str(), new_fields, problem, memo_file, code_page);
  return {code, problem};
}

std::vector<TagSummary> TableSession::tags() const {
  std::vector<TagSummary> tags;
  for (const TagInfo& tag : list_tags(object_.data())) tags.push_back({tag.name, tag.expression, tag.key_type, tag.unique});
  return tags;
}

// Gives the record numbers in the order the engine lists the tag's entries. When the tag can't be
// read it returns false and leaves `records` as it was.
bool TableSession::tag_order(const std::string& tag, std::vector<int32_t>& records) {
  std::vector<TagEntry> entries;
  if (!tag_entries(object_.data(), tag.c_str(), entries)) return false;
  records.clear();
  for (const TagEntry& entry : entries) records.push_back(entry.record);
  return true;
}

// Lists the same entries as tag_order, so while the index is unchanged keys[i] belongs to
// records[i].
bool TableSession::tag_keys(const std::string& tag, std::vector<std::string>& keys) {
  std::vector<TagEntry> entries;
  if (!tag_entries(object_.data(), tag.c_str(), entries)) return false;
  keys.clear();
  // The entries are a local copy, so their keys can be moved out; the loop variable must stay
  // non-const, or the move would turn into a copy.
  for (TagEntry& entry : entries) keys.push_back(std::move(entry.key));
  return true;
}

bool TableSession::record_key(const std::string& tag, std::string& key) const {
  return record_tag_key(object_.data(), tag.c_str(), key);
}

// Runs in three steps, each only if the one before gave 0: check the definition, see to the
// production index file, then add the tag.
Outcome TableSession::create_tag(const std::string& name, const std::string& expression, bool unique) {
  vellumData& table = object_.data();
  // A tag that would be refused makes no production file either.
  if (int code = check_tag_definition(table, name.c_str(), expression.c_str()); code != 0) return outcome(code);
  if (int code = production_mdx_create(table); code != 0) {
    std::string why = object_.whaterror();
    return {code, why.empty() ? "the production index file could not be created" : why};
  }
  // The setting takes no table, so it isn't bound to this one. It is put back right after the
  // call, or later index creation would be unique as well.
  set_create_unique(unique);
  int code = tag_create(table, name.c_str(), expression.c_str());
  set_create_unique(false);
  return outcome(code);
}

// Stops at the first file that fails; those opened before it stay open and remain in key_files_.
// Must come before key_file and key_order for the same paths.
Outcome TableSession::open_key_files(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    KeyFileId id;
    if (int code = open_key_file(object_.data(), path.c_str(), &id); code != 0) {
      return {code, "the key file " + path + " could not be opened (code " + std::to_string(code) + ")"};
    }
    key_files_[path] = id;
  }
  return {};
}

// `path` must be spelled exactly as it was given to open_key_files, since the id is looked up by
// that string.
KeyFileSummary TableSession::key_file(const std::string& path) {
  KeyFileInfo info;
  key_file_info(object_.data(), key_files_[path], info);
  return {info.expression,    info.key_type,  info.key_length,     info.entry_size,
          info.keys_per_page, info.unique,    info.root_page,      info.next_free_page,
          info.file_size};
}

std::vector<int32_t> TableSession::key_order(const std::string& path) {
  std::vector<TagEntry> entries;
  key_entries(object_.data(), key_files_[path], entries);
  std::vector<int32_t> records;
  for (const TagEntry& entry : entries) records.push_back(entry.record);
  return records;
}

Outcome TableSession::define_key_file(const std::string& path, const std::string& expression, bool unique) {
  set_create_unique(unique);
  // The namespace is needed: inside the class the plain name finds this member, which hides the
  // engine's function. The same goes for rebuild_indexes, lock_record and unlock_record below.
  int code = quillbox::define_key_file(object_.data(), path.c_str(), expression.c_str());
  set_create_unique(false);
  return {code, code == 0 ? "" : "the key file was refused (code " + std::to_string(code) + ")"};
}

Outcome TableSession::delete_tag(const std::string& name) {
  int code = quillbox::tag_delete(object_.data(), name.c_str());
  // Told apart from other failures so that a mistyped name gets a message of its own.
  if (code == kNoSuchTag) return {code, "the table has no tag " + name};
  return {code, code == 0 ? "" : "the tag could not be deleted (code " + std::to_string(code) + ")"};
}

Outcome TableSession::rebuild_indexes() {
  int code = quillbox::rebuild_indexes(object_.data());
  return {code, code == 0 ? "" : "the indexes could not all be rebuilt (code " + std::to_string(code) + ")"};
}

// A successful lock is to be paired with unlock_record(); nothing here releases it when the caller
// leaves early.
Outcome TableSession::lock_record() {
  int code = quillbox::lock_record(object_.data());
  return {code, code == 0 ? "" : "another program holds the record locked"};
}

void TableSession::unlock_record() { quillbox::unlock_record(object_.data()); }

// Checks the table by its path, not through object_, so the session needn't have it open. Findings
// are copied in the engine's order, and an empty problems list means none were reported.
CheckOutcome TableSession::check(const std::string& path) {
  CheckSummary summary = check_table(path.c_str());
  CheckOutcome outcome;
  for (const CheckFinding& f : summary.findings) outcome.problems.push_back({f.file, f.place, f.problem});
  outcome.records = summary.records;
  outcome.memo_texts = summary.memo_texts;
  outcome.tags = summary.tags;
  outcome.entries = summary.entries;
  return outcome;
}

}  // namespace quillbox::tool
