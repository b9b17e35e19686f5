// SOMClass: class objects. A class object holds a ClassInfo as its instance
// data: the class's name, parent, version, method table and tokens.
#include <cstring>
#include <new>

#include "runtime/som_runtime.h"

extern "C" {
SOMClassClassDataStructure SOMClassClassData = {};
}

namespace quillbox::som {

void init_class(SOMClass* cls, const char* name, SOMClass* parent, size_t data_size,
                int32_t major, int32_t minor) {
  ClassInfo& info = class_info(cls);
  info.name = name;
  info.parent = parent;
  info.major = major;
  info.minor = minor;
  info.mtab = parent ? class_info(parent).mtab : somMethodTab{};
  info.mtab.classObject = cls;
  size_t parent_size = parent ? class_info(parent).mtab.instance_size : kHeaderSize;
  info.instance_token.offset = parent_size;
  info.mtab.instance_size = parent_size + align_up(data_size);
}

somMToken add_method(SOMClass* cls, somId id, somId descriptor, somMethodProc* proc,
                     somMethodProc* redispatch, somMethodProc* apply) {
  ClassInfo& info = class_info(cls);
  const MethodEntry& entry =
      info.introduced.emplace_back(MethodEntry{id, descriptor, redispatch, apply,
                                               info.mtab.procs.size()});
  info.mtab.methods.push_back(&entry);
  info.mtab.procs.push_back(proc);
  return const_cast<MethodEntry*>(&entry);
}

const MethodEntry* find_method(const somMethodTab& mtab, somId id) {
  if (!id || !*id) return nullptr;
  for (const MethodEntry* entry : mtab.methods) {
    if (std::strcmp(*entry->id, *id) == 0) return entry;
  }
  return nullptr;
}

bool override_method(SOMClass* cls, somId id, somMethodProc* proc) {
  somMethodTab& mtab = class_info(cls).mtab;
  const MethodEntry* entry = find_method(mtab, id);
  if (!entry) return false;
  mtab.procs[entry->slot] = proc;
  return true;
}

namespace {

// A class object's ClassInfo is constructed when the object is made and
// destroyed when it is released.
void class_init(SOMClass* self) { new (&class_info(self)) ClassInfo; }
void class_uninit(SOMClass* self) { class_info(self).~ClassInfo(); }

SOMObject* class_new(SOMClass* self) {
  SOMObject* object = allocate_object(&class_info(self).mtab);
  if (!object) return nullptr;
  auto* init = reinterpret_cast<SOMObject_somInit_proc*>(
      somResolve(object, SOMObjectClassData.somInit));
  if (init) init(object);
  return object;
}

void class_init_class(SOMClass* self, const char* class_name, SOMClass* parent,
                      long instance_size, int /*max_static_methods*/, int32_t major,
                      int32_t minor) {
  init_class(self, class_name, parent, instance_size > 0 ? static_cast<size_t>(instance_size) : 0,
             major, minor);
}

somDToken class_get_instance_token(SOMClass* self) {
  return &class_info(self).instance_token;
}

somDToken class_get_member_token(SOMClass* self, long member_offset, somDToken instance_token) {
  auto* base = static_cast<DataToken*>(instance_token);
  return &class_info(self).member_tokens.emplace_back(
      DataToken{base->offset + static_cast<size_t>(member_offset)});
}

somMToken class_add_static_method(SOMClass* self, somId method_id, somId descriptor,
                                  somMethodProc* method, somMethodProc* redispatch_stub,
                                  somMethodProc* apply_stub) {
  return add_method(self, method_id, descriptor, method, redispatch_stub, apply_stub);
}

void class_override_method(SOMClass* self, somId method_id, somMethodProc* method) {
  if (!override_method(self, method_id, method)) SOMError(SOMERROR_NoMethod, __FILE__, __LINE__);
}

const somMethodTab* class_get_parent_mtab(SOMClass* self) {
  SOMClass* parent = class_info(self).parent;
  return parent ? &class_info(parent).mtab : nullptr;
}

void class_set_class_data(SOMClass* self, void* class_data) {
  class_info(self).class_data = class_data;
}

void class_ready(SOMClass* self) { register_class(self); }

somId class_get_method_descriptor(SOMClass* self, somId method_id) {
  const MethodEntry* entry = find_method(class_info(self).mtab, method_id);
  return entry ? entry->descriptor : nullptr;
}

const char* class_get_name(SOMClass* self) { return class_info(self).name.c_str(); }

}  // namespace

void install_class_methods(SOMClass* class_class) {
  override_method(class_class, somIdFromString("somInit"), as_proc(class_init));
  override_method(class_class, somIdFromString("somUninit"), as_proc(class_uninit));
  SOMClassClassDataStructure& data = SOMClassClassData;
  add_runtime_method(class_class, data.somNew, "somNew", class_new);
  add_runtime_method(class_class, data.somInitClass, "somInitClass", class_init_class);
  add_runtime_method(class_class, data.somGetInstanceToken, "somGetInstanceToken",
                     class_get_instance_token);
  add_runtime_method(class_class, data.somGetMemberToken, "somGetMemberToken",
                     class_get_member_token);
  add_runtime_method(class_class, data.somAddStaticMethod, "somAddStaticMethod",
                     class_add_static_method);
  add_runtime_method(class_class, data.somOverrideSMethod, "somOverrideSMethod",
                     class_override_method);
  add_runtime_method(class_class, data.somGetPClsMtab, "somGetPClsMtab", class_get_parent_mtab);
  add_runtime_method(class_class, data.somSetClassData, "somSetClassData", class_set_class_data);
  add_runtime_method(class_class, data.somClassReady, "somClassReady", class_ready);
  add_runtime_method(class_class, data.somGetMethodDescriptor, "somGetMethodDescriptor",
                     class_get_method_descriptor);
  add_runtime_method(class_class, data.somGetName, "somGetName", class_get_name);
}

}  // namespace quillbox::som
