// How far long work is, on one line of standard error rewritten in place:
// only when standard error is a terminal, and only once the work has run for
// a second.
#pragma once

#include <cstdint>

namespace quillbox::tool {

// `done` of `total` steps of the work named `what`: done 0 starts it, done ==
// total ends it (and its line, if one was shown).
void show_progress(const char* what, uint64_t done, uint64_t total);

// The library's long work (index builds, checks) shows its progress so too.
void show_progress_on_terminal();

}  // namespace quillbox::tool
