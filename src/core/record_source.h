// The table's records as an index build reads them. The table layer supplies
// the source, so the index layers never call up into the record layer.
#pragma once

#include <cstdint>

namespace quillbox {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Brings record n (counting from 1) into the table's record buffer, with
  // every index's current key: 0; -1 when the record filter passes over it;
  // or the record read's code.
  virtual int read(int32_t n) = 0;
  // Puts the table back on the record it stood on before the build.
  virtual void restore() = 0;
};

}  // namespace quillbox
