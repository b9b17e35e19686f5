#include "index/index_positions.h"

namespace quillbox {

IndexPositionGuard::IndexPositionGuard(vellumData& table) {
  for (auto& index : table.index_list) kept_.push_back(index->keep_position());
}

IndexPositionGuard::~IndexPositionGuard() {
  if (!put_back_) return;
  for (auto& position : kept_) position->put_back();
}

}  // namespace quillbox
