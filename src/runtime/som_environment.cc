// The runtime's environment: its own three classes (SOMObject, SOMClass,
// SOMClassMgr), the class manager that finds classes by name, and the
// construction of a new class through its initialisation routine.
#include <cstring>
#include <new>
#include <vector>

#include "runtime/som_runtime.h"

namespace quillbox::som {
namespace {

// Classes live as long as the process: the registry is never destroyed, so
// it still holds them while other code shuts down.
std::vector<SOMClass*>& registered_classes() {
  static auto* classes = new std::vector<SOMClass*>;
  return *classes;
}

SOMClass* class_mgr_find_class(SOMClassMgr*, somId class_id, int32_t major, int32_t minor) {
  if (!class_id || !*class_id) return nullptr;
  for (SOMClass* cls : registered_classes()) {
    const ClassInfo& info = class_info(cls);
    if (info.name != *class_id) continue;
    bool offers_version = major == 0 || (major == info.major && minor <= info.minor);
    return offers_version ? cls : nullptr;
  }
  return nullptr;
}

// SOMObject and SOMClass are instances of SOMClass, which does not exist until
// they do: their class objects are made by hand, their ClassInfo in place.
SOMClass* bootstrap_class_object() {
  size_t size = kHeaderSize + align_up(sizeof(ClassInfo));
  auto* cls = static_cast<SOMClass*>(::operator new(size));
  std::memset(static_cast<void*>(cls), 0, size);
  new (&class_info(cls)) ClassInfo;
  return cls;
}

void build_environment() {
  SOMClass* object_class = bootstrap_class_object();
  init_class(object_class, "SOMObject", nullptr, 0, 1, 1);
  install_object_methods(object_class);

  SOMClass* class_class = bootstrap_class_object();
  init_class(class_class, "SOMClass", object_class, sizeof(ClassInfo), 1, 1);
  install_class_methods(class_class);

  object_class->mtab = class_class->mtab = &class_info(class_class).mtab;
  SOMObjectClassData.classObject = object_class;
  SOMClassClassData.classObject = class_class;
  register_class(object_class);
  register_class(class_class);

  // From here on classes are made the ordinary way.
  SOMClass* mgr_class = SOM_Resolve(class_class, SOMClass, somNew)(class_class);
  init_class(mgr_class, "SOMClassMgr", object_class, 0, 1, 1);
  install_class_mgr_methods(mgr_class);
  SOMClassMgrClassData.classObject = mgr_class;
  register_class(mgr_class);
  SOMClassMgrObject = SOM_Resolve(mgr_class, SOMClass, somNew)(mgr_class);
}

}  // namespace

void install_class_mgr_methods(SOMClass* class_mgr_class) {
  SOMClassMgrClassData.somFindClass =
      add_method(class_mgr_class, somIdFromString("somFindClass"), nullptr,
                 as_proc(class_mgr_find_class), nullptr, nullptr);
}

void register_class(SOMClass* cls) { registered_classes().push_back(cls); }

}  // namespace quillbox::som

using namespace quillbox::som;

extern "C" {

SOMClassMgr* SOMClassMgrObject = nullptr;
SOMClassMgrClassDataStructure SOMClassMgrClassData = {};

SOMClassMgr* somEnvironmentNew(void) {
  static bool built = false;
  if (!built) {
    built = true;
    build_environment();
  }
  return SOMClassMgrObject;
}

SOMClass* SOMObjectNewClass(int32_t major, int32_t minor) {
  somEnvironmentNew();
  SOMClass* cls = SOMObjectClassData.classObject;
  if (major != 0 && (major != 1 || minor > 1)) SOMError(SOMERROR_BadVersion, __FILE__, __LINE__);
  return cls;
}

void somConstructClass(somClassInitRoutine* init_routine, SOMClass* parent, SOMClass* metaclass,
                       SOMClass** /*class_under_construction*/) {
  if (init_routine && parent && metaclass) init_routine(parent, metaclass);
}

}  // extern "C"
