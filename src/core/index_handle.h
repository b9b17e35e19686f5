// One open index of a table: a key file (.ndx) or a multiple-index file (.mdx).
// The table keeps them in its index list, in the order they were opened or
// created; the record layer walks that list on every read, append and rewrite.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_services.h"

namespace quillbox {

enum class IndexKind : uint8_t { key_file = 0, multi_index = 1 };

struct IndexHandle {
  explicit IndexHandle(IndexKind k) : kind(k) {}
  virtual ~IndexHandle() = default;
  IndexHandle(const IndexHandle&) = delete;
  IndexHandle& operator=(const IndexHandle&) = delete;

  IndexKind kind;
  std::string file_name;      // as passed to the open or create
  FileHandle file_handle = 0;
  uint32_t open_action = 0;   // the action word the open reported; kept, not used
};

}  // namespace quillbox
