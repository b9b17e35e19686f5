/*
 * Swaps the global SOMError for record(), which appends to the object in `active`; the destructor
 * restores the old handler, so lifetimes must not overlap.
 */
#include "support/som_errors.h"

#include "quillbox/som.h"

namespace quillbox::test {
namespace {
RecordedSomErrors* active = nullptr;
}

RecordedSomErrors::RecordedSomErrors() : previous_(SOMError) {
  active = this;
  SOMError = record;
}

RecordedSomErrors::~RecordedSomErrors() {
  SOMError = previous_;
  active = nullptr;
}

void RecordedSomErrors::record(int code, const char*, int) {
  if (active) active->codes_.push_back(code);
}

}  // namespace quillbox::test
