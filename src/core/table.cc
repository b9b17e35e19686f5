#include "core/table.h"

#include <algorithm>

#include "core/lease_keeper.h"

namespace quillbox {

vellumData::~vellumData() { forget_lease(*this); }

void remove_index(vellumData& table, const IndexHandle* index) {
  auto& list = table.index_list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::unique_ptr<IndexHandle>& h) { return h.get() == index; }),
             list.end());
}

}  // namespace quillbox
