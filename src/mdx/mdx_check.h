// Checking a multiple-index file against the table's records, from the pages
// on disk: the header and tag table, each tag's header and key fields, each
// tag's tree (pages inside the file, each reached once and by one tag only,
// keys within the bounds their parents give), and its entries: one per record
// (per key, in a unique tag) with that record's key, in key order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/check_findings.h"
#include "core/table.h"
#include "mdx/mdx_file.h"

namespace quillbox {

class MdxCheck {
 public:
  // Opens the file for reading and checks its header, tag table and tag
  // trees; `records` is how many records the table file holds.
  MdxCheck(const vellumData& table, const std::string& path, uint32_t records,
           std::vector<CheckFinding>& out);
  ~MdxCheck();

  // Takes the record's key for every tag.
  void add_record(uint32_t record, const uint8_t* bytes);
  // Compares each tag's entries with the records' keys.
  void finish();
  uint32_t tags() const { return static_cast<uint32_t>(tags_.size()); }
  uint64_t entries() const { return entries_; }

 private:
  struct Entry {
    uint32_t record;
    uint32_t block;  // the leaf page it was read from, and its place there (from 1)
    uint32_t index;
    std::string key;
  };
  struct CheckedTag;

  bool read_file_header();
  void read_tag(int slot);
  void walk(CheckedTag& tag, uint32_t block, uint32_t from, int depth, const std::string* lower,
            const std::string* upper);
  void report_shared_blocks();
  void compare_entries(CheckedTag& tag);

  const vellumData& table_;
  std::string path_;
  uint32_t records_;
  Findings file_findings_;
  std::vector<CheckFinding>& out_;
  MultiIndexFile mdx_;  // the file opened for reading, not in any index list
  uint64_t file_blocks_ = 0;
  std::vector<std::unique_ptr<CheckedTag>> tags_;
  std::map<uint32_t, std::vector<std::string>> owners_;  // block: the tags whose page it is
  uint64_t entries_ = 0;
};

}  // namespace quillbox
