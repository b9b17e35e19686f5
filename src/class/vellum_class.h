// The binding of the `vellum` class to the object runtime. Clients use
// quillbox/vellum.h; this header shows the class's static method table.
#pragma once

#include "quillbox/vellum.h"

namespace quillbox {

// The nine methods in release order: open, read, write, go_to, update, close,
// getfld, setfld, whaterror.
inline constexpr int kVellumMethodCount = 9;
extern const somStaticMethod_t vellum_static_methods[kVellumMethodCount];

}  // namespace quillbox
