// A key file's part in the walks over the index list: the record layer's
// reads, appends and rewrites, and the repositioning after navigation. The
// key file searches with the key's exact bytes or value, so a numeric key
// whose "%f" text would round still finds its own entry.
#include <cstring>

#include "ndx/key_build.h"
#include "ndx/key_file.h"
#include "ndx/key_insert.h"
#include "ndx/key_search.h"
#include "platform/write_journal.h"

namespace quillbox {
namespace {

const uint8_t* record_bytes(const vellumData& table) { return table.record_buffer.data(); }

// Whether the unique key file holds the key; current_key stays as it was.
bool unique_file_holds(KeyFile& key_file, const uint8_t* key) {
  if (!key_file.unique()) return false;
  KeyBuffer kept;
  std::memcpy(kept, key_file.current_key, sizeof kept);
  int32_t found = search_key(key_file, exact_key(key_file.shape(), key), key_file.root_node.get(), kExactKey);
  std::memcpy(key_file.current_key, kept, sizeof kept);
  return found == kExactKey;
}

// The key file's current key and found record: the record's key, and the
// record's number when its entry was found (-1 or 0 when not).
void stand_on_entry(KeyFile& key_file, const uint8_t* key, int32_t record) {
  key_file.found_record =
      search_key(key_file, exact_key(key_file.shape(), key), key_file.root_node.get(), record);
  std::memcpy(key_file.current_key, key, key_file.shape().length);
}

// What a change may alter of a key file in memory: its anchor, the page and
// position of each level, the level it stands on, its current key and found
// record, and the damage mark.
class KeyFileState final : public IndexState {
 public:
  explicit KeyFileState(KeyFile& key_file)
      : key_file_(key_file), anchor_(key_file.anchor), found_record_(key_file.found_record),
        damaged_(key_file.damaged) {
    std::memcpy(current_key_, key_file.current_key, sizeof current_key_);
    for (const KeyPage* node = key_file.root_node.get(); node; node = node->child.get()) {
      if (node == key_file.current_node) current_level_ = levels_.size();
      levels_.push_back({node->page_number, node->position});
    }
  }

  void put_back(bool files_changed) override {
    // A page that failed to read during the change left an empty leaf in the chain.
    const bool reload = files_changed || (key_file_.damaged && !damaged_);
    // The file's bytes were put back behind the kept pages.
    if (files_changed) key_file_.kept_pages.clear();
    key_file_.anchor = anchor_;
    key_file_.damaged = damaged_;
    std::memcpy(key_file_.current_key, current_key_, sizeof current_key_);
    key_file_.found_record = found_record_;
    key_file_.current_node = nullptr;
    if (levels_.empty()) {
      key_file_.root_node.reset();
      return;
    }
    if (!key_file_.root_node) key_file_.root_node = std::make_unique<KeyPage>();
    KeyPage* node = key_file_.root_node.get();
    for (size_t i = 0; i < levels_.size(); ++i) {
      if (i > 0) node = &child_node(*node);
      const Level& level = levels_[i];
      if (level.page == 0) {
        std::memset(node->image, 0, sizeof node->image);
        node->page_number = 0;
      } else if ((reload || node->page_number != level.page) && !read_key_page(key_file_, *node, level.page)) {
        key_file_.damaged = true;
      }
      node->position = level.position;
      if (i == current_level_) key_file_.current_node = node;
    }
    node->child.reset();  // levels a split added
  }

 private:
  struct Level {
    uint32_t page;
    uint32_t position;
  };
  KeyFile& key_file_;
  KeyAnchor anchor_;
  KeyBuffer current_key_;
  int32_t found_record_;
  bool damaged_;
  std::vector<Level> levels_;  // from the root down
  size_t current_level_ = SIZE_MAX;
};

}  // namespace

std::unique_ptr<IndexState> KeyFile::keep_state() {
  finish_client_build(*this);
  return std::make_unique<KeyFileState>(*this);
}

void KeyFile::refresh_current_key(const vellumData& table) {
  finish_client_build(*this);
  build_key(*this, record_bytes(table), current_key);
  found_record = table.current_record;
}

int KeyFile::check_unique(const vellumData& table) {
  finish_client_build(*this);
  if (damaged) return kKeyFileError;
  KeyBuffer key;
  build_key(*this, record_bytes(table), key);
  if (unique_file_holds(*this, key)) return kDuplicateKey;
  return damaged ? kKeyFileError : 0;
}

int KeyFile::insert_record(const vellumData& table) {
  KeyBuffer key;
  build_key(*this, record_bytes(table), key);
  int rc = insert_key(*this, key, table.current_record);
  found_record = table.current_record;
  std::memcpy(current_key, key, shape().length);
  return rc;
}

int KeyFile::prepare_rewrite(const vellumData& table) {
  finish_client_build(*this);
  if (damaged) return kKeyFileError;
  KeyBuffer old_key, new_key;
  std::memcpy(old_key, current_key, sizeof old_key);
  build_key(*this, record_bytes(table), new_key);
  if (!same_key(shape(), old_key, new_key) && unique_file_holds(*this, new_key)) return kDuplicateKey;
  // Stand on the record's own entry, found by its old key and its number, so
  // the rewrite removes that entry and no other.
  stand_on_entry(*this, old_key, table.current_record);
  return damaged ? kKeyFileError : 0;
}

int KeyFile::apply_rewrite(const vellumData& table) {
  KeyBuffer key;
  build_key(*this, record_bytes(table), key);
  const bool has_entry = found_record == table.current_record;
  if (has_entry && same_key(shape(), key, current_key)) return 0;
  if (has_entry) {
    if (int rc = delete_current_key(*this); rc != 0) return rc;
  } else if (unique_file_holds(*this, key)) {
    // Left out of a unique key file, and its key is still another record's.
    std::memcpy(current_key, key, shape().length);
    return 0;
  }
  int rc = insert_key(*this, key, table.current_record);
  found_record = table.current_record;
  std::memcpy(current_key, key, shape().length);
  return rc;
}

void KeyFile::reposition(const vellumData& table, bool) {
  finish_client_build(*this);
  KeyBuffer key;
  build_key(*this, record_bytes(table), key);
  stand_on_entry(*this, key, table.current_record);
}

void KeyFile::resync(const vellumData& table, bool moved_here) {
  // A move through this key file stands on the record already.
  if (!moved_here) reposition(table, true);
}

void KeyFile::rewind() {
  finish_client_build(*this);
  key_to_edge(*this, KeyEdge::before_first);
  found_record = 0;
}

void KeyFile::to_end() {
  finish_client_build(*this);
  key_to_edge(*this, KeyEdge::behind_last);
  found_record = 0;
}

int KeyFile::reload(const vellumData& table) {
  finish_client_build(*this);
  KeyBuffer key;
  std::memcpy(key, current_key, sizeof key);
  const int32_t record = found_record;
  if (int rc = reload_key_file(*this); rc != 0) return rc;
  // Stand again on the entry stood on, as the file holds it now.
  if (record != 0) {
    stand_on_entry(*this, key, record > 0 ? record : table.current_record);
    if (record < 0) found_record = record;
  }
  std::memcpy(current_key, key, sizeof key);
  return damaged ? kKeyFileError : 0;
}

int KeyFile::rebuild(vellumData& table, RecordSource& records) {
  // A build that fails leaves the key file as it was, not half made over
  // its old pages.
  std::unique_ptr<IndexState> kept = keep_state();
  WriteJournal journal;
  int rc = build_key_file(table, *this, records);
  if (rc != 0) {
    bool restored = journal.undo().empty();
    kept->put_back(true);
    if (!restored) damaged = true;
  }
  return rc;
}

int KeyFile::close() {
  finish_client_build(*this);
  return close_key_file(*this);
}

}  // namespace quillbox
