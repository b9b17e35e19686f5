// The walks over every index of the table beside those of navigation and
// record writes: bringing the others onto the current record after a move
// through one of them, placing all before their first or behind their last
// entry (quillbox/engine.h declares those), and building all anew.
#pragma once

#include "core/record_source.h"
#include "core/table.h"

namespace quillbox {

// Builds every index of the list anew from the records, in list order, and
// goes on after one that fails. 0, or the first failure's code.
[[nodiscard]] int rebuild_indexes(vellumData& table, RecordSource& records);

}  // namespace quillbox
