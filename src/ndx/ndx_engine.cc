// The engine's public operations on key files (quillbox/engine.h), by the
// key file's name in the table's index list. Each first finishes a build fed
// by append_built_entry, if one is open.
#include <quillbox/engine.h>

#include <string>

#include "core/change_lock.h"
#include "ndx/key_build.h"
#include "ndx/key_file.h"
#include "ndx/key_insert.h"
#include "ndx/key_search.h"

namespace quillbox {
namespace {

// The key file, its client build finished (which writes its last pages, so
// in the table's turn with other writers).
KeyFile* ready(vellumData& table, KeyFileId id) {
  KeyFile* key_file = find_key_file(table, id.serial);
  if (key_file && key_file->client_build) {
    ChangeTurn turn(table, key_file);
    if (turn.status() == 0) finish_client_build(*key_file);
  }
  return key_file;
}

// A change through the primitives: in the table's turn with other writers,
// with the key file as its file holds it now and its client build finished.
struct KeyFileChange {
  KeyFileChange(vellumData& table, KeyFileId id)
      : key_file(find_key_file(table, id.serial)), turn(table, key_file) {
    if (key_file && turn.status() == 0) finished = finish_client_build(*key_file);
  }
  // 0 to go ahead, else the code to give.
  int refusal() const { return key_file ? turn.status() : kInvalidHandle; }
  // The operation's code, or the finished build's when that failed.
  int result(int rc) const { return finished != 0 ? finished : rc; }

  KeyFile* key_file;
  ChangeTurn turn;
  int finished = 0;
};

KeyPage* level_node(KeyFile& key_file, int level) {
  if (level == kCurrentLevel) return key_file.current_node;
  KeyPage* node = key_file.root_node.get();
  for (int i = 0; node && i < level; ++i) node = node->child.get();
  return level < 0 ? nullptr : node;
}

bool stored_form(const KeyFile& key_file, const std::string& key) {
  return key.size() == key_file.shape().length;
}

const uint8_t* bytes_of(const std::string& key) { return reinterpret_cast<const uint8_t*>(key.data()); }

}  // namespace

int open_key_file(vellumData& table, const char* path, KeyFileId* opened) {
  KeyFile* key_file = nullptr;
  // The key file is read while no writer changes it, and what is read stands
  // for the file as it is.
  LockRange held;
  bool one_version = take_read_lock(table, &held) == 0;
  int rc = open_key_file(table, path, &key_file);
  if (rc == 0 && one_version) key_file->watch.look(key_file->file_handle);
  if (one_version) release_read_lock(table, held);
  if (opened) *opened = {rc == 0 ? key_file->serial : 0};
  return rc;
}

int close_key_file(vellumData& table, KeyFileId id) {
  KeyFile* key_file = find_key_file(table, id.serial);
  if (!key_file) return kInvalidHandle;
  int finished = 0;
  if (key_file->client_build) {
    // Finishing a client's build writes its last pages.
    ChangeTurn turn(table, key_file);
    finished = turn.status() != 0 ? turn.status() : finish_client_build(*key_file);
  }
  close_key_file(*key_file);
  remove_index(table, key_file);
  return finished;
}

int append_built_entry(vellumData& table, KeyFileId id, const std::string& key, int32_t record) {
  KeyFile* key_file = find_key_file(table, id.serial);
  if (!key_file) return kInvalidHandle;
  if (!stored_form(*key_file, key)) return kInvalidParameter;
  ChangeTurn turn(table, key_file);
  if (turn.status() != 0) return turn.status();
  return append_client_entry(*key_file, bytes_of(key), record);
}

bool key_file_info(vellumData& table, KeyFileId id, KeyFileInfo& info) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return false;
  const KeyAnchor& a = key_file->anchor;
  info.file_name = key_file->file_name;
  info.expression.assign(a.expression(), a.expression_length());
  info.key_type = a.numeric() ? 'N' : 'C';
  info.key_length = a.key_length();
  info.entry_size = a.entry_size();
  info.keys_per_page = a.keys_per_page();
  info.unique = a.unique();
  info.root_page = a.root_page();
  info.next_free_page = a.next_free_page();
  uint64_t end = 0;
  info.file_size = DosSetFilePtr(key_file->file_handle, 0, SeekOrigin::end, &end) == 0 ? end : 0;
  return true;
}

bool key_entries(vellumData& table, KeyFileId id, std::vector<TagEntry>& entries) {
  entries.clear();
  KeyFile* key_file = ready(table, id);
  if (!key_file) return false;
  // The walk reads pages no writer is changing, as the file holds them now.
  ReadTurn turn(table, *key_file);
  if (turn.status() != 0) return false;
  const KeyShape shape = key_file->shape();
  int32_t record = search_key(*key_file, lowest_key(shape), key_file->root_node.get(), kFirstAtLeast);
  for (uint64_t steps = step_limit(*key_file); record > 0 && steps > 0; --steps) {
    entries.push_back({record, key_text(shape, key_at(*key_file, *key_file->current_node))});
    record = next_key(*key_file, key_file->current_node);
  }
  return true;
}

int build_key(vellumData& table, KeyFileId id, std::string& key) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return kInvalidHandle;
  KeyBuffer bytes;
  build_key(*key_file, table.record_buffer.data(), bytes);
  key.assign(reinterpret_cast<const char*>(bytes), key_file->shape().length);
  return 0;
}

// Searches and steps read pages in a reader's turn, as the file holds them
// now: a key file another writer changed is read again first, standing
// where it stood.
int32_t search_key(vellumData& table, KeyFileId id, const char* text, int32_t target) {
  KeyFile* key_file = ready(table, id);
  if (!key_file || !text) return -1;
  ReadTurn turn(table, *key_file);
  if (turn.status() != 0) return -1;
  return search_key(*key_file, search_text(key_file->shape(), text), key_file->root_node.get(), target);
}

int32_t next_key(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return -1;
  ReadTurn turn(table, *key_file);
  return turn.status() == 0 ? next_key(*key_file, level_node(*key_file, level)) : -1;
}

int32_t previous_key(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return -1;
  ReadTurn turn(table, *key_file);
  return turn.status() == 0 ? previous_key(*key_file, level_node(*key_file, level)) : -1;
}

int insert_key(vellumData& table, KeyFileId id, const std::string& key, int32_t record) {
  KeyFileChange change(table, id);
  if (int rc = change.refusal(); rc != 0) return rc;
  if (!stored_form(*change.key_file, key)) return kInvalidParameter;
  return change.result(insert_key(*change.key_file, bytes_of(key), record));
}

int insert_entry(vellumData& table, KeyFileId id, int level, const std::string& key, uint32_t left,
                 uint32_t right, int32_t record) {
  KeyFileChange change(table, id);
  if (int rc = change.refusal(); rc != 0) return rc;
  KeyFile& key_file = *change.key_file;
  if (!stored_form(key_file, key)) return kInvalidParameter;
  return change.result(insert_entry(key_file, level_node(key_file, level), bytes_of(key), left, right, record));
}

int delete_current_key(vellumData& table, KeyFileId id) {
  KeyFileChange change(table, id);
  if (int rc = change.refusal(); rc != 0) return rc;
  return change.result(delete_current_key(*change.key_file));
}

int read_key_page(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return kInvalidHandle;
  KeyPage* node = level_node(*key_file, level);
  if (!node || node->page_number == 0) return kInvalidParameter;
  return read_key_page(*key_file, *node, node->page_number) ? 0 : kKeyFileError;
}

int write_key_page(vellumData& table, KeyFileId id, int level) {
  KeyFileChange change(table, id);
  if (int rc = change.refusal(); rc != 0) return rc;
  KeyFile& key_file = *change.key_file;
  KeyPage* node = level_node(key_file, level);
  if (!node || node->page_number == 0) return kInvalidParameter;
  // A damaged file's nodes hold empty pages in place of what could not be read.
  return change.result(key_file.damaged ? kKeyFileError : write_key_page(key_file, *node));
}

int write_anchor(vellumData& table, KeyFileId id) {
  KeyFileChange change(table, id);
  if (int rc = change.refusal(); rc != 0) return rc;
  return change.result(write_anchor(*change.key_file));
}

}  // namespace quillbox
