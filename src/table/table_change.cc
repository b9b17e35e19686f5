#include "table/table_change.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/change_lock.h"

namespace quillbox {
namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files among `handles`, table first, then the memo file and the indexes
// in list order, by their names without folder (the error text is short).
std::string names_of(const vellumData& table, const std::vector<FileHandle>& handles) {
  auto among = [&](FileHandle h) { return h != 0 && std::find(handles.begin(), handles.end(), h) != handles.end(); };
  std::vector<std::string> names;
  if (among(table.table_handle)) names.push_back(base_name(table.table_path));
  if (among(table.memo_handle)) names.push_back(base_name(table.memo_name));
  for (const auto& index : table.index_list) {
    if (among(index->file_handle)) names.push_back(base_name(index->describe()));
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string version_refusal(uint8_t version) {
  if (version == kVersionPlain || version == kVersionMemo512 || version == kVersionMemoBlocks) return {};
  char text[64];
  std::snprintf(text, sizeof text, "Table version 0x%02X can be read here but not written", version);
  return text;
}

bool refuses_changes(vellumData& table, ChangeOf what) {
  std::string reason = table.read_only ? "Table is open for reading only"
                       : what == ChangeOf::records ? table.write_refusal
                                                   : version_refusal(table.header.version());
  if (reason.empty()) return false;
  set_error_text(table, "%s", reason.c_str());
  return true;
}

thread_local TableChange::Storage TableChange::spare_;

TableChange::TableChange(vellumData& table)
    : table_(table),
      header_(table.header),
      record_(std::move(spare_.record)),
      memo_next_block_(table.memo_next_block),
      memo_(std::move(spare_.memo)),
      indexes_(save_index_states(table)) {
  record_.assign(table.record_buffer.begin(), table.record_buffer.end());
  memo_.clear();
  for (const FieldDesc& field : table.field_table) {
    memo_.push_back({field.memo_alloc_blocks, field.memo_used_blocks, field.memo_changed});
  }
  // Every turn looks at the table file first, and a turn over records at
  // the index files (caught_up): with nothing written since, the size that
  // look saw is the size.
  uint64_t size = 0;
  if (holds_change_lock(table) && known_table_size(table, &size)) journal_.note_size(table.table_handle, size);
  for (const auto& index : table.index_list) {
    if (index->caught_up && index->watch.knows_size(index->file_handle, &size)) {
      journal_.note_size(index->file_handle, size);
    }
  }
}

TableChange::~TableChange() {
  spare_.record = std::move(record_);
  spare_.memo = std::move(memo_);
}

int TableChange::undo(int code) {
  bool written = journal_.asked();
  std::vector<FileHandle> not_restored = journal_.undo();
  // The table file is as before the change, not as it wrote it.
  forget_own_writes(table_);

  table_.header = header_;
  table_.record_buffer = record_;
  table_.memo_next_block = memo_next_block_;
  for (size_t i = 0; i < memo_.size() && i < table_.field_table.size(); ++i) {
    FieldDesc& field = table_.field_table[i];
    field.memo_alloc_blocks = memo_[i].alloc_blocks;
    field.memo_used_blocks = memo_[i].used_blocks;
    field.memo_changed = memo_[i].changed;
  }
  restore_index_states(table_, indexes_, written);

  if (!written) return code;  // nothing was written: a refusal, not a failure
  std::string outcome;
  if (not_restored.empty()) {
    outcome = "; the table and its files are as before";
  } else {
    std::string names = names_of(table_, not_restored);
    for (auto& index : table_.index_list) {
      if (std::find(not_restored.begin(), not_restored.end(), index->file_handle) != not_restored.end()) {
        index->mark_damaged();
      }
    }
    outcome = "; could not put back " + names + ", which may no longer match each other";
    table_.write_refusal = "Changes are refused: a failed write left " + names + " half-changed";
  }
  std::string text = table_.error_text + outcome;
  set_error_text(table_, "%s", text.c_str());
  return code;
}

}  // namespace quillbox
