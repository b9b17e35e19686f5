// Checking a table's memo file against the records that point into it: each
// record's text reachable, inside the file and ended, no two records' texts
// overlapping; in the block-header layout, a free-run chain that ends at the
// end of the file, never loops and overlaps no text.
#pragma once

#include <cstdint>
#include <vector>

#include "core/check_findings.h"
#include "core/table.h"

namespace quillbox {

class MemoCheck {
 public:
  // The table's memo file is open (either layout).
  MemoCheck(vellumData& table, Findings& findings);

  // Checks the texts that the record's memo fields name.
  void add_record(uint32_t record, const uint8_t* bytes);
  // Checks what needs every text: overlaps, the free chain, the header.
  void finish();
  uint32_t texts() const { return static_cast<uint32_t>(texts_.size()); }

 private:
  struct Text {
    uint32_t first_block;
    uint32_t end_block;  // the block behind its last
    uint32_t record;
    const FieldDesc* field;
  };

  // The blocks of the text at `block`, or false after a finding.
  bool measure_ended_text(uint32_t block, const std::string& place, uint32_t* end_block);
  bool measure_headed_text(uint32_t block, const std::string& place, uint32_t* end_block);
  void check_overlaps();
  void check_free_chain();
  void check_next_free_block();
  std::string text_place(const Text& text) const;

  vellumData& table_;
  Findings& findings_;
  uint32_t bs_;
  uint64_t file_size_ = 0;
  uint32_t end_block_ = 0;  // blocks the file holds, the last perhaps in part
  std::vector<Text> texts_;
};

}  // namespace quillbox
