// The lower layers report through numeric codes and a message printed on
// standard output: the finished text, unchanged, with no line end added.
#pragma once

namespace quillbox {

[[gnu::format(printf, 1, 2)]] void print_message(const char* format, ...);

}  // namespace quillbox
