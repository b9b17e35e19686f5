#include "platform/progress.h"

#include <quillbox/engine.h>

namespace quillbox {
namespace {

ProgressHandler progress_handler = nullptr;

}  // namespace

void set_progress_handler(ProgressHandler handler) { progress_handler = handler; }

void report_progress(const char* what, uint64_t done, uint64_t total) {
  if (progress_handler) progress_handler(what, done, total);
}

}  // namespace quillbox
