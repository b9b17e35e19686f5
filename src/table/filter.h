// The engine's record filter: a list of conditions over the record buffer,
// evaluated after every record read. The class never sets one; engine users
// do, through set_record_filter (quillbox/engine.h).
#pragma once

#include <vector>

#include "core/table.h"

namespace quillbox {

// 1 when the record in the buffer passes the filter, 0 when it does not.
// Conditions are combined left to right without precedence: a condition joins
// the next by AND when its connector is '&', by OR otherwise.
int filter_record(const vellumData& table);

}  // namespace quillbox
