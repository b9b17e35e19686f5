// The engine's public operations on key files (quillbox/engine.h), by the
// key file's name in the table's index list. Each first finishes a build fed
// by append_built_entry, if one is open.
#include <quillbox/engine.h>

#include <string>

#include "ndx/key_build.h"
#include "ndx/key_file.h"
#include "ndx/key_insert.h"
#include "ndx/key_search.h"

namespace quillbox {
namespace {

// The key file, its client build finished (that step's code in `finished`).
KeyFile* ready(vellumData& table, KeyFileId id, int* finished = nullptr) {
  KeyFile* key_file = find_key_file(table, id.serial);
  int rc = key_file ? finish_client_build(*key_file) : 0;
  if (finished) *finished = rc;
  return key_file;
}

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
  int rc = open_key_file(table, path, &key_file);
  if (opened) *opened = {rc == 0 ? key_file->serial : 0};
  return rc;
}

int close_key_file(vellumData& table, KeyFileId id) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  close_key_file(*key_file);
  remove_index(table, key_file);
  return finished;
}

int append_built_entry(vellumData& table, KeyFileId id, const std::string& key, int32_t record) {
  KeyFile* key_file = find_key_file(table, id.serial);
  if (!key_file) return kInvalidHandle;
  if (!stored_form(*key_file, key)) return kInvalidParameter;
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

int32_t search_key(vellumData& table, KeyFileId id, const char* text, int32_t target) {
  KeyFile* key_file = ready(table, id);
  if (!key_file || !text) return -1;
  return search_key(*key_file, search_text(key_file->shape(), text), key_file->root_node.get(), target);
}

int32_t next_key(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  return key_file ? next_key(*key_file, level_node(*key_file, level)) : -1;
}

int32_t previous_key(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  return key_file ? previous_key(*key_file, level_node(*key_file, level)) : -1;
}

int insert_key(vellumData& table, KeyFileId id, const std::string& key, int32_t record) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  if (!stored_form(*key_file, key)) return kInvalidParameter;
  int rc = insert_key(*key_file, bytes_of(key), record);
  return finished != 0 ? finished : rc;
}

int insert_entry(vellumData& table, KeyFileId id, int level, const std::string& key, uint32_t left,
                 uint32_t right, int32_t record) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  if (!stored_form(*key_file, key)) return kInvalidParameter;
  int rc = insert_entry(*key_file, level_node(*key_file, level), bytes_of(key), left, right, record);
  return finished != 0 ? finished : rc;
}

int delete_current_key(vellumData& table, KeyFileId id) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  int rc = delete_current_key(*key_file);
  return finished != 0 ? finished : rc;
}

int read_key_page(vellumData& table, KeyFileId id, int level) {
  KeyFile* key_file = ready(table, id);
  if (!key_file) return kInvalidHandle;
  KeyPage* node = level_node(*key_file, level);
  if (!node || node->page_number == 0) return kInvalidParameter;
  return read_key_page(*key_file, *node, node->page_number) ? 0 : kKeyFileError;
}

int write_key_page(vellumData& table, KeyFileId id, int level) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  KeyPage* node = level_node(*key_file, level);
  if (!node || node->page_number == 0) return kInvalidParameter;
  // A damaged file's nodes hold empty pages in place of what could not be read.
  int rc = key_file->damaged ? kKeyFileError : write_key_page(*key_file, *node);
  return finished != 0 ? finished : rc;
}

int write_anchor(vellumData& table, KeyFileId id) {
  int finished = 0;
  KeyFile* key_file = ready(table, id, &finished);
  if (!key_file) return kInvalidHandle;
  int rc = write_anchor(*key_file);
  return finished != 0 ? finished : rc;
}

}  // namespace quillbox
