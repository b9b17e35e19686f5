// Progress of long work (index builds, checks): the layers that walk every
// record say how far they are; a program that shows progress installs a
// handler (quillbox/engine.h), and without one nothing happens.
#pragma once

#include <cstdint>

namespace quillbox {

// `done` of `total` steps of the work named `what` are finished. Called with
// done == 0 when the work starts and done == total when it ends.
void report_progress(const char* what, uint64_t done, uint64_t total);

}  // namespace quillbox
