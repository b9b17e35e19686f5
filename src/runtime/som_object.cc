// SOMObject, the root class: object memory, method resolution, instance data
// and the dispatch routines that call a method by its id.
#include <cstring>
#include <new>

#include "runtime/som_runtime.h"

namespace quillbox::som {
namespace {

// SOMObject has no instance data: its own somInit and somUninit have nothing
// to do; classes with data override them.
void object_init(SOMObject*) {}
void object_uninit(SOMObject*) {}

void object_free(SOMObject* self) {
  auto* uninit = reinterpret_cast<SOMObject_somUninit_proc*>(
      somResolve(self, SOMObjectClassData.somUninit));
  if (uninit) uninit(self);
  release_object(self);
}

SOMClass* object_get_class(SOMObject* self) { return self->mtab->classObject; }

const MethodEntry* dispatch_target(SOMObject* self, somId method_id) {
  const MethodEntry* entry = self ? find_method(*self->mtab, method_id) : nullptr;
  if (!entry || !entry->apply) SOMError(SOMERROR_NoMethod, __FILE__, __LINE__);
  return entry && entry->apply ? entry : nullptr;
}

long dispatch_int(SOMObject* self, somId method_id, somId descriptor, const somWord* args) {
  const MethodEntry* entry = dispatch_target(self, method_id);
  if (!entry) return 0;
  return reinterpret_cast<somApplyIntProc*>(entry->apply)(self, method_id, descriptor, args);
}

void* dispatch_addr(SOMObject* self, somId method_id, somId descriptor, const somWord* args) {
  const MethodEntry* entry = dispatch_target(self, method_id);
  if (!entry) return nullptr;
  return reinterpret_cast<somApplyAddrProc*>(entry->apply)(self, method_id, descriptor, args);
}

// The token's method in `mtab`, or null when the table holds no such method.
somMethodProc* lookup(const somMethodTab* mtab, somMToken token) {
  auto* entry = static_cast<const MethodEntry*>(token);
  if (!mtab || !entry || entry->slot >= mtab->methods.size() ||
      mtab->methods[entry->slot] != entry) {
    return nullptr;
  }
  return mtab->procs[entry->slot];
}

}  // namespace

SOMObject* allocate_object(somMethodTab* mtab) {
  void* memory = ::operator new(mtab->instance_size, std::nothrow);
  if (!memory) return nullptr;
  std::memset(memory, 0, mtab->instance_size);
  auto* object = static_cast<SOMObject*>(memory);
  object->mtab = mtab;
  return object;
}

void release_object(SOMObject* object) { ::operator delete(object); }

void install_object_methods(SOMClass* object_class) {
  SOMObjectClassDataStructure& data = SOMObjectClassData;
  add_runtime_method(object_class, data.somInit, "somInit", object_init);
  add_runtime_method(object_class, data.somUninit, "somUninit", object_uninit);
  add_runtime_method(object_class, data.somFree, "somFree", object_free);
  add_runtime_method(object_class, data.somGetClass, "somGetClass", object_get_class);
  SOMObjectCClassData.instanceDataToken = &class_info(object_class).instance_token;
}

}  // namespace quillbox::som

using namespace quillbox::som;

extern "C" {

SOMObjectClassDataStructure SOMObjectClassData = {};
SOMObjectCClassDataStructure SOMObjectCClassData = {nullptr, nullptr, dispatch_int,
                                                    dispatch_addr};

SOMObject* somTestCls(SOMObject* object, SOMClass* cls, const char* file_name,
                      int line_number) {
  if (object && cls) {
    for (SOMClass* c = object->mtab->classObject; c; c = class_info(c).parent) {
      if (c == cls) return object;
    }
  }
  SOMError(SOMERROR_NotAnObject, file_name, line_number);
  return nullptr;
}

somMethodProc* somResolve(SOMObject* object, somMToken token) {
  if (!object) return nullptr;  // somTestCls has reported it
  somMethodProc* proc = lookup(object->mtab, token);
  if (!proc) SOMError(SOMERROR_BadToken, __FILE__, __LINE__);
  return proc;
}

somMethodProc* somParentResolve(const somMethodTab* parent_mtab, somMToken token) {
  somMethodProc* proc = lookup(parent_mtab, token);
  if (!proc) SOMError(SOMERROR_BadToken, __FILE__, __LINE__);
  return proc;
}

void* somDataResolve(SOMObject* object, somDToken token) {
  if (!object || !token) return nullptr;
  return reinterpret_cast<char*>(object) + static_cast<DataToken*>(token)->offset;
}

}  // extern "C"
