// The runtime's inner records: the object header, method tables, tokens and
// the instance data of a class object. Only the runtime's own files use them;
// clients see opaque types through quillbox/som.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quillbox/som.h"

namespace quillbox::som {

// A method a class introduced. Its address is the method's token; its slot is
// the same in the method table of the class and of every descendant.
struct MethodEntry {
  somId id;
  somId descriptor;
  somMethodProc* redispatch;
  somMethodProc* apply;
  size_t slot;
};

// A data token: where a stretch of instance data begins in an object.
struct DataToken {
  size_t offset;
};

}  // namespace quillbox::som

// One class's methods: a descendant starts from a copy of its parent's table,
// may replace procedures (overrides) and appends the methods it introduces.
struct somMethodTab {
  SOMClass* classObject = nullptr;
  size_t instance_size = 0;  // the whole object: header and every class's data
  std::vector<const quillbox::som::MethodEntry*> methods;  // by slot
  std::vector<somMethodProc*> procs;                        // by slot
};

// Every object begins with its class's method table; the instance data of
// each class from the root down follows at the offsets of their data tokens.
struct SOMAny {
  somMethodTab* mtab;
};

namespace quillbox::som {

// Instance data lies on the boundary operator new guarantees, so any type fits.
inline constexpr size_t kDataAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
inline constexpr size_t align_up(size_t size) {
  return (size + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
}
// SOMObject has no instance data, so every class's data starts here or later.
inline constexpr size_t kHeaderSize = align_up(sizeof(SOMAny));

// The instance data of a class object, that is of an instance of SOMClass.
struct ClassInfo {
  std::string name;
  SOMClass* parent = nullptr;
  int32_t major = 0;
  int32_t minor = 0;
  DataToken instance_token{kHeaderSize};  // where this class's own data begins
  std::deque<MethodEntry> introduced;     // deque: the entries' addresses are tokens
  std::deque<DataToken> member_tokens;
  somMethodTab mtab;
  void* class_data = nullptr;  // the class's exported data record
};

// SOMClass introduces the first instance data of any class object, so every
// class object holds its ClassInfo right after the header.
inline ClassInfo& class_info(SOMClass* cls) {
  return *reinterpret_cast<ClassInfo*>(reinterpret_cast<char*>(cls) + kHeaderSize);
}

// somInitClass's work: inherit the parent's methods, place the class's own
// instance data of `data_size` bytes behind the parent's.
void init_class(SOMClass* cls, const char* name, SOMClass* parent, size_t data_size,
                int32_t major, int32_t minor);
somMToken add_method(SOMClass* cls, somId id, somId descriptor, somMethodProc* proc,
                     somMethodProc* redispatch, somMethodProc* apply);
// Replaces the procedure of the method `id` in the class; false when it has none.
bool override_method(SOMClass* cls, somId id, somMethodProc* proc);
const MethodEntry* find_method(const somMethodTab& mtab, somId id);

// A zero-filled object of the table's class, its instance data not yet
// initialised; null when out of memory. release_object gives the memory back.
SOMObject* allocate_object(somMethodTab* mtab);
void release_object(SOMObject* object);

// The runtime's own classes, each set up by the file that holds its methods.
void install_object_methods(SOMClass* object_class);
void install_class_methods(SOMClass* class_class);
void install_class_mgr_methods(SOMClass* class_mgr_class);

void register_class(SOMClass* cls);

// Casts a method procedure to the generic type kept in method tables.
template <typename Proc>
somMethodProc* as_proc(Proc* proc) {
  return reinterpret_cast<somMethodProc*>(proc);
}

// Adds one of the runtime's own methods (no descriptor, no stubs) by name and
// keeps its token in the class data word given.
template <typename Proc>
void add_runtime_method(SOMClass* cls, somMToken& token, const char* name, Proc* proc) {
  token = add_method(cls, somIdFromString(name), nullptr, as_proc(proc), nullptr, nullptr);
}

}  // namespace quillbox::som
