// A multiple-index file's part in the walks over the index list: each tag,
// in tag order, is given the record's key, checked, searched and changed.
// Tags whose keys this library can't build are walked as they stand and
// never changed; the record layer refuses writes while one is open.
#include <cstring>
#include <string>
#include <vector>

#include "mdx/mdx_file.h"
#include "mdx/tag_delete.h"
#include "mdx/tag_insert.h"
#include "mdx/tag_key.h"
#include "mdx/mdx_state.h"
#include "mdx/tag_rebuild.h"
#include "mdx/tag_search.h"

namespace quillbox {
namespace {

const uint8_t* record_bytes(const vellumData& table) { return table.record_buffer.data(); }

// Searches the tag for `key` and steps on until the entry of `record`. The
// result: `record` when found; -1 when the tag has no such entry (a greater
// key came first, or the tag ended).
int32_t find_entry(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key, int32_t record) {
  SearchKey search = exact_key(tag, key);
  int32_t found = tag_search(mdx, tag, search, tag.root.get(), record);
  for (uint64_t steps = step_limit(mdx, tag); found != record && steps > 0; --steps) {
    if (found <= 0 || compare_with_entry(tag, search, tag.current_key) < 0) return -1;
    found = tag_next(mdx, tag.leaf);
  }
  return found == record ? record : -1;
}

// Whether a unique tag holds the key already.
bool unique_tag_holds(MultiIndexFile& mdx, IndexTag& tag, const uint8_t* key) {
  return tag.header.unique() &&
         tag_search(mdx, tag, exact_key(tag, key), tag.root.get(), kExactMatch) == kExactMatch;
}

}  // namespace

std::string MultiIndexFile::unkept_part() const {
  for (auto& tag : tags) {
    if (tag->keys_built_here()) continue;
    char name[kTagNameSize + 1];
    tag->descriptor.name(name);
    return std::string(name) + " of " + file_name;
  }
  return {};
}

std::unique_ptr<IndexState> MultiIndexFile::keep_state() { return std::make_unique<MdxState>(*this); }

std::string MultiIndexFile::describe() const {
  std::string names = file_name;
  for (size_t i = 0; i < tags.size(); ++i) {
    char name[kTagNameSize + 1];
    tags[i]->descriptor.name(name);
    names += (i == 0 ? " (tags " : ", ") + std::string(name);
  }
  return tags.empty() ? names : names + ")";
}

std::string MultiIndexFile::working_part() const {
  if (!working_tag) return IndexHandle::working_part();
  char name[kTagNameSize + 1];
  working_tag->descriptor.name(name);
  return "tag " + std::string(name) + " of index file " + file_name;
}

void MultiIndexFile::refresh_current_key(const vellumData& table) {
  for (auto& tag : tags) {
    if (tag->keys_built_here()) build_tag_key(*tag, record_bytes(table), tag->current_key);
  }
}

int MultiIndexFile::check_unique(const vellumData& table) {
  KeyBuffer key;
  for (auto& tag : tags) {
    build_tag_key(*tag, record_bytes(table), key);
    if (unique_tag_holds(*this, *tag, key)) return kDuplicateKey;
  }
  return 0;
}

int MultiIndexFile::insert_record(const vellumData& table) {
  KeyBuffer key;
  for (auto& tag : tags) {
    build_tag_key(*tag, record_bytes(table), key);
    working_tag = tag.get();
    if (int rc = tag_insert(*this, key, table.current_record); rc != 0) return rc;
    tag->current_recno = table.current_record;
    // The new record is the current one: a rewrite that follows starts from its key.
    std::memcpy(tag->current_key, key, sizeof key);
  }
  return 0;
}

int MultiIndexFile::prepare_rewrite(const vellumData& table) {
  KeyBuffer new_key, old_key;
  for (auto& tag : tags) {
    std::memcpy(old_key, tag->current_key, sizeof old_key);
    build_tag_key(*tag, record_bytes(table), new_key);
    if (!same_key(*tag, old_key, new_key) && unique_tag_holds(*this, *tag, new_key)) {
      return kDuplicateKey;
    }
    // Stand on the record's own entry, found by its old key and its number,
    // so the rewrite removes that entry and no other.
    tag->current_recno = find_entry(*this, *tag, old_key, table.current_record);
    std::memcpy(tag->current_key, old_key, sizeof old_key);
  }
  return 0;
}

int MultiIndexFile::apply_rewrite(const vellumData& table) {
  KeyBuffer key;
  for (auto& tag : tags) {
    working_tag = tag.get();
    build_tag_key(*tag, record_bytes(table), key);
    bool has_entry = tag->current_recno == table.current_record;
    if (has_entry && same_key(*tag, key, tag->current_key)) continue;
    int rc = 0;
    if (has_entry) {
      rc = tag_delete_current(*this);
    } else if (unique_tag_holds(*this, *tag, key)) {
      continue;  // left out of a unique tag, and its key is still another record's
    }
    if (rc == 0) rc = tag_insert(*this, key, table.current_record);
    if (rc != 0) return rc;
    tag->current_recno = table.current_record;
    std::memcpy(tag->current_key, key, sizeof key);
  }
  return 0;
}

// Finds, in every tag but `keep` (null: every tag), the entry of the current record.
void MultiIndexFile::reposition_tags(const vellumData& table, const IndexTag* keep) {
  KeyBuffer key = {};
  for (auto& each : tags) {
    IndexTag& tag = *each;
    if (&tag == keep || !tag.keys_built_here()) continue;
    build_tag_key(tag, record_bytes(table), key);
    tag.current_recno = find_entry(*this, tag, key, table.current_record);
    // Found or not, the current key is the record's: a rewrite takes it for
    // the record's old key. (A record a unique tag left out has no entry; the
    // search then stopped on another record's.)
    std::memcpy(tag.current_key, key, sizeof key);
  }
}

void MultiIndexFile::reposition(const vellumData& table, bool all) {
  // A read leaves the first tag as the read left it.
  reposition_tags(table, all || tags.empty() ? nullptr : tags.front().get());
}

void MultiIndexFile::resync(const vellumData& table, bool moved_here) {
  // A move through this file stands on the record by its controlling tag.
  reposition_tags(table, moved_here ? controlling_tag : nullptr);
}

void MultiIndexFile::rewind() {
  for (auto& tag : tags) {
    tag_rewind(*this, *tag);
    tag->current_recno = 0;
  }
}

void MultiIndexFile::to_end() {
  for (auto& tag : tags) {
    tag_to_end(*this, *tag);
    tag->current_recno = 0;
  }
}

int MultiIndexFile::reload(const vellumData& table) {
  struct Standing {
    char name[kTagNameSize + 1];
    KeyBuffer key;
    int32_t record;
  };
  std::vector<Standing> standing(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    tags[i]->descriptor.name(standing[i].name);
    std::memcpy(standing[i].key, tags[i]->current_key, sizeof(KeyBuffer));
    standing[i].record = tags[i]->current_recno;
  }
  char controlling[kTagNameSize + 1] = {};
  if (controlling_tag) controlling_tag->descriptor.name(controlling);
  tags.clear();
  working_tag = controlling_tag = nullptr;
  damaged = false;
  if (int rc = read_tags(*this, table); rc != 0) {
    tags.clear();
    damaged = true;
    return rc;
  }
  if (controlling[0] != '\0') controlling_tag = find_tag(*this, controlling);
  // Each tag stands again where it stood, as the file holds its entries now;
  // a tag another writer added stands before its first entry.
  for (const Standing& was : standing) {
    IndexTag* tag = find_tag(*this, was.name);
    if (!tag) continue;
    std::memcpy(tag->current_key, was.key, sizeof(KeyBuffer));
    tag->current_recno = was.record;
    if (was.record == 0 || !tag->keys_built_here()) continue;
    // A tag without an entry for the record (-1) stands where that entry would be.
    int32_t found = find_entry(*this, *tag, was.key, was.record > 0 ? was.record : table.current_record);
    if (was.record > 0) tag->current_recno = found;
    std::memcpy(tag->current_key, was.key, sizeof(KeyBuffer));
  }
  return 0;
}

int MultiIndexFile::rebuild(vellumData& table, RecordSource& records) {
  return tag_rebuild_all(table, *this, records);
}

int MultiIndexFile::close() { return mdx_close(*this); }

}  // namespace quillbox
