// Index builds read every record of the table; this is where the table layer
// hands its records down to them, and takes the table back to where it stood.
#include <quillbox/engine.h>

#include <algorithm>
#include <vector>

#include "core/record_source.h"
#include "index/index_list.h"
#include "index/index_walks.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_create.h"
#include "mdx/tag_rebuild.h"
#include "ndx/key_build.h"
#include "ndx/key_define.h"
#include "platform/companion_names.h"
#include "platform/messages.h"
#include "table/record_io.h"
#include "table/table_change.h"
#include "table/table_turn.h"
#include "table/table_open.h"

namespace quillbox {
namespace {

// Builds read the records in file order as a sequential scan does, and keys
// only: memo texts stay those of the record the table stands on, and its
// buffer and position come back afterwards as they were (with changes setfld
// made), so an update after the build writes the record it stood on and
// nothing of the records the build read.
class TableRecords final : public RecordSource {
 public:
  explicit TableRecords(vellumData& table)
      : table_(table), standing_on_(table.current_record), record_(table.record_buffer) {}

  int read(int32_t n) override { return read_ahead_record(table_, n, Freshness::as_of_fill, MemoTexts::leave); }

  void restore() override {
    table_.current_record = standing_on_;
    table_.record_buffer = record_;
    table_.read_ahead.drop();  // the build's records are no walk of the table's
    refresh_current_keys(table_);
  }

 private:
  vellumData& table_;
  int32_t standing_on_;
  std::vector<uint8_t> record_;
};

// Changing an index needs a table open for writing, of a version we write.
int refuse_unless_writable(vellumData& table) {
  if (!table.is_open()) return kInvalidHandle;
  if (table.read_only) {
    print_message("The table is open for reading only; its indexes are not changed\n");
    return kAccessDenied;
  }
  if (refuses_changes(table, ChangeOf::indexes)) return kChangesRefused;
  return 0;
}

// A production file too damaged to open with the table is opened again for
// the rebuild, which needs only its tag table and tag headers, and takes the
// first place in the list as the production file does. 0, or the open's code.
int reopen_production_index(vellumData& table) {
  if (table.header.production_mdx() == 0 || is_foxpro_family(table.header.version())) return 0;
  if (!table.index_list.empty() && as_mdx(*table.index_list.front())) return 0;
  std::string path = find_companion(table.table_path, production_index_name);
  if (path.empty()) return 0;
  if (int rc = mdx_open(table, path.c_str(), PageDamage::tolerate); rc != 0) {
    print_message("The production index %s can't be read back and was not rebuilt\n", path.c_str());
    return rc;
  }
  std::rotate(table.index_list.begin(), table.index_list.end() - 1, table.index_list.end());
  return 0;
}

}  // namespace

int check_tag_definition(vellumData& table, const char* name, const char* expression) {
  table.error_text[0] = '\0';
  int rc = check_new_tag(table, name, expression);
  if (rc != 0) set_error_text(table, "Tag %s is refused (code %d)", name ? name : "", rc);
  return rc;
}

int rebuild_indexes(vellumData& table) {
  if (int rc = refuse_unless_writable(table); rc != 0) return rc;
  // A build reads every record and writes pages: no other writer may add
  // records or pages meanwhile.
  TableTurn turn(table, TurnScope::records);
  if (turn.status() != 0) return turn.status();
  int reopened = reopen_production_index(table);
  TableRecords records(table);
  int rc = rebuild_indexes(table, records);
  table.changed = true;
  return reopened != 0 ? reopened : rc;
}

int tag_rebuild_all(vellumData& table, size_t index) {
  if (int rc = refuse_unless_writable(table); rc != 0) return rc;
  MultiIndexFile* mdx = index < table.index_list.size() ? as_mdx(*table.index_list[index]) : nullptr;
  if (!mdx) {
    print_message("No mdx file at place %zu of the index list\n", index);
    return kMdxFileError;
  }
  TableTurn turn(table, TurnScope::records);
  if (turn.status() != 0) return turn.status();
  TableRecords records(table);
  table.changed = true;
  return tag_rebuild_all(table, *mdx, records);
}

int tag_create(vellumData& table, const char* name, const char* expression) {
  table.error_text[0] = '\0';
  if (refuses_changes(table, ChangeOf::indexes)) return kChangesRefused;
  TableTurn turn(table, TurnScope::records);
  if (turn.status() != 0) return turn.status();
  TableChange change(table);
  TableRecords records(table);
  int rc = tag_create(table, name, expression, records);
  if (rc == 0) {
    table.changed = true;
    return 0;
  }
  const char* file = table.index_list.empty() ? "(no index file)" : table.index_list.front()->file_name.c_str();
  set_error_text(table, "Creating tag %s in %s failed (code %d)", name ? name : "", file, rc);
  return change.undo(rc);
}

int define_key_file(vellumData& table, const char* path, const char* expression, KeyFileId* defined) {
  table.error_text[0] = '\0';
  if (defined) *defined = {};
  TableTurn turn(table, TurnScope::records);
  if (turn.status() != 0) return turn.status();
  TableChange change(table);
  TableRecords records(table);
  KeyFile* key_file = nullptr;
  int rc = define_key_file(table, path, expression, records, &key_file);
  if (rc == 0) {
    if (defined) *defined = {key_file->serial};
    table.changed = true;
    return 0;
  }
  set_error_text(table, "Defining key file %s failed (code %d)", path ? path : "", rc);
  if (!key_file) return rc;  // refused before a file was made: nothing to take back
  // The key file goes whole: out of the list, and off the disk when this
  // define made it.
  const bool made_here = key_file->open_action == kActionCreated;
  change.undo(rc);
  if (made_here && DosDelete(path) != 0) {
    std::string text = table.error_text + std::string("; the half-made file stays");
    set_error_text(table, "%s", text.c_str());
  }
  return rc;
}

int build_key_file(vellumData& table, KeyFileId id) {
  KeyFile* key_file = find_key_file(table, id.serial);
  if (!key_file) return kInvalidHandle;
  table.error_text[0] = '\0';
  TableTurn turn(table, TurnScope::records);
  if (turn.status() != 0) return turn.status();
  TableChange change(table);
  TableRecords records(table);
  int rc = build_key_file(table, *key_file, records);
  if (rc == 0) {
    table.changed = true;
    return 0;
  }
  set_error_text(table, "Building key file %s failed (code %d)", key_file->file_name.c_str(), rc);
  return change.undo(rc);
}

}  // namespace quillbox
