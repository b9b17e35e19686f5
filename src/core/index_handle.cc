#include "core/index_handle.h"

#include <atomic>

namespace quillbox {
namespace {

// Tables may be used on several threads at once (one thread per table).
std::atomic<uint32_t> last_serial{0};

}  // namespace

IndexHandle::IndexHandle(IndexKind k) : kind(k), serial(++last_serial) {}

}  // namespace quillbox
