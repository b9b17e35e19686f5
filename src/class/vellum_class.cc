// The `vellum` class as the object runtime sees it: vellumNewClass, the class
// initialisation routine, the static method table, and for each method its
// procedure (which hands the method body the object's vellumData), its apply
// stub (arguments from a word list) and its redispatch stub (a call by id).
#include "class/vellum_class.h"

#include <new>
#include <type_traits>
#include <utility>

#include "class/methods.h"
#include "core/table.h"

extern "C" {
vellumClassDataStructure vellumClassData = {};
vellumCClassDataStructure vellumCClassData = {};
}

namespace quillbox {
namespace {

// Holds the new class object from its creation until word 0 of
// vellumClassData receives it.
SOMClass* class_under_construction = nullptr;

vellumData* data_of(SOMObject* self) {
  return static_cast<vellumData*>(somDataResolve(self, vellumCClassData.instanceDataToken));
}

// Argument words are pointer-sized: pointers travel as addresses, integers
// widened.
template <typename T>
T from_word(somWord word) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(word);
  } else {
    return static_cast<T>(word);
  }
}

template <typename T>
somWord to_word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<somWord>(value);
  } else {
    return static_cast<somWord>(value);
  }
}

// One method of the class, from its token word, its id and its body.
template <somMToken vellumClassDataStructure::*Token, somId Id, auto Body>
struct Method;

template <somMToken vellumClassDataStructure::*Token, somId Id, typename Result,
          typename... Args, Result (*Body)(vellumData*, Args...)>
struct Method<Token, Id, Body> {
  using Proc = Result(SOMObject*, Args...);
  // whaterror returns its text's address; the eight others a 16-bit integer.
  static constexpr bool kAddressResult = std::is_pointer_v<Result>;
  using Applied = std::conditional_t<kAddressResult, void*, long>;

  static Result procedure(SOMObject* self, Args... args) {
    return Body(data_of(self), args...);
  }

  static Applied apply(SOMObject* self, somId, somId, const somWord* args) {
    return apply_words(self, args, std::index_sequence_for<Args...>{});
  }

  static Result redispatch(SOMObject* self, Args... args) {
    SOMObject_somGetClass_proc* get_class = SOM_Resolve(self, SOMObject, somGetClass);
    if (!get_class) return from_applied(not_called());
    SOMClass* cls = get_class(self);
    somId descriptor = SOM_Resolve(cls, SOMClass, somGetMethodDescriptor)(cls, Id);
    const somWord words[] = {to_word(args)..., 0};  // the 0 keeps the array non-empty
    if constexpr (kAddressResult) {
      return from_applied(SOMObjectCClassData.somDispatchA(self, Id, descriptor, words));
    } else {
      return from_applied(SOMObjectCClassData.somDispatchL(self, Id, descriptor, words));
    }
  }

 private:
  template <size_t... I>
  static Applied apply_words(SOMObject* self, const somWord* args, std::index_sequence<I...>) {
    auto* proc = reinterpret_cast<Proc*>(somResolve(
        somTestCls(self, vellumClassData.classObject, __FILE__, __LINE__), vellumClassData.*Token));
    if (!proc) return not_called();
    return to_applied(proc(self, from_word<Args>(args[I])...));
  }

  static Applied to_applied(Result result) {
    if constexpr (kAddressResult) {
      return const_cast<void*>(static_cast<const void*>(result));
    } else {
      return static_cast<long>(result);
    }
  }

  static Result from_applied(Applied result) { return static_cast<Result>(result); }

  static Applied not_called() {
    if constexpr (kAddressResult) {
      return to_applied("");
    } else {
      return VELLUM_NOT_CALLED;
    }
  }
};

// Method names and the one descriptor all nine share.
somString descriptor_text = "----";
somString open_text = "open";
somString read_text = "read";
somString write_text = "write";
somString go_to_text = "go_to";
somString update_text = "update";
somString close_text = "close";
somString getfld_text = "getfld";
somString setfld_text = "setfld";
somString whaterror_text = "whaterror";

using C = vellumClassDataStructure;
using Open = Method<&C::open, &open_text, vellum_open>;
using Read = Method<&C::read, &read_text, vellum_read>;
using Write = Method<&C::write, &write_text, vellum_write>;
using GoTo = Method<&C::go_to, &go_to_text, vellum_go_to>;
using Update = Method<&C::update, &update_text, vellum_update>;
using Close = Method<&C::close, &close_text, vellum_close>;
using Getfld = Method<&C::getfld, &getfld_text, vellum_getfld>;
using Setfld = Method<&C::setfld, &setfld_text, vellum_setfld>;
using Whaterror = Method<&C::whaterror, &whaterror_text, vellum_whaterror>;

template <typename M>
somStaticMethod_t entry(somMToken& token_word, somString& name) {
  auto cast = [](auto* proc) { return reinterpret_cast<somMethodProc*>(proc); };
  return {&token_word, &name, &descriptor_text, cast(M::procedure), cast(M::redispatch),
          cast(M::apply)};
}

// The instance data is a C++ object: built when the runtime makes an object,
// destroyed when it releases one, its table closed first if still open.
void vellum_init(SOMObject* self) {
  auto* parent_init = reinterpret_cast<SOMObject_somInit_proc*>(
      somParentResolve(vellumCClassData.parentMtab, SOMObjectClassData.somInit));
  if (parent_init) parent_init(self);
  new (data_of(self)) vellumData;
}

void vellum_uninit(SOMObject* self) {
  vellumData* data = data_of(self);
  if (data->is_open()) vellum_close(data);
  data->~vellumData();
  auto* parent_uninit = reinterpret_cast<SOMObject_somUninit_proc*>(
      somParentResolve(vellumCClassData.parentMtab, SOMObjectClassData.somUninit));
  if (parent_uninit) parent_uninit(self);
}

void class_init_routine(SOMClass* parent, SOMClass* metaclass) {
  SOMClass* cls = SOM_Resolve(metaclass, SOMClass, somNew)(metaclass);
  class_under_construction = cls;
  if (!cls) return;
  SOM_Resolve(cls, SOMClass, somInitClass)(cls, "vellum", parent,
                                           static_cast<long>(sizeof(vellumData)),
                                           kVellumMethodCount, 0, 0);
  somDToken instance_token = SOM_Resolve(cls, SOMClass, somGetInstanceToken)(cls);
  vellumCClassData.instanceDataToken = instance_token;

  vellumClassData.vellumData =
      SOM_Resolve(cls, SOMClass, somGetMemberToken)(cls, 0, instance_token);
  SOMClass_somAddStaticMethod_proc* add = SOM_Resolve(cls, SOMClass, somAddStaticMethod);
  for (const somStaticMethod_t& method : vellum_static_methods) {
    *method.classData = add(cls, method.methodId, method.methodDescriptor, method.method,
                            method.redispatchStub, method.applyStub);
  }
  SOMClass_somOverrideSMethod_proc* override_method =
      SOM_Resolve(cls, SOMClass, somOverrideSMethod);
  override_method(cls, somIdFromString("somInit"), reinterpret_cast<somMethodProc*>(vellum_init));
  override_method(cls, somIdFromString("somUninit"),
                  reinterpret_cast<somMethodProc*>(vellum_uninit));

  vellumCClassData.parentMtab = SOM_Resolve(cls, SOMClass, somGetPClsMtab)(cls);
  SOM_Resolve(cls, SOMClass, somSetClassData)(cls, &vellumClassData);
  SOM_Resolve(cls, SOMClass, somClassReady)(cls);
  vellumClassData.classObject = cls;
}

}  // namespace

const somStaticMethod_t vellum_static_methods[kVellumMethodCount] = {
    entry<Open>(vellumClassData.open, open_text),
    entry<Read>(vellumClassData.read, read_text),
    entry<Write>(vellumClassData.write, write_text),
    entry<GoTo>(vellumClassData.go_to, go_to_text),
    entry<Update>(vellumClassData.update, update_text),
    entry<Close>(vellumClassData.close, close_text),
    entry<Getfld>(vellumClassData.getfld, getfld_text),
    entry<Setfld>(vellumClassData.setfld, setfld_text),
    entry<Whaterror>(vellumClassData.whaterror, whaterror_text),
};

}  // namespace quillbox

extern "C" SOMClass* vellumNewClass(int32_t major, int32_t minor) {
  using namespace quillbox;
  // The class is version 0.0; 0 asks for no particular version.
  if (major != vellum_MajorVersion || minor > vellum_MinorVersion) {
    somPrintf("vellumNewClass: Error, bad version numbers.\n");
    SOMError(SOMERROR_BadVersion, __FILE__, __LINE__);
  }
  if (vellumClassData.classObject) return vellumClassData.classObject;

  if (!SOMClassMgrObject) somEnvironmentNew();
  if (!SOMClassMgrObject) {
    SOMError(SOMERROR_CouldNotStartup, __FILE__, __LINE__);
    return nullptr;  // nothing to build the class with
  }
  SOMObjectNewClass(1, 1);
  SOMClassMgr_somFindClass_proc* find_class =
      SOM_Resolve(SOMClassMgrObject, SOMClassMgr, somFindClass);
  SOMClass* parent =
      find_class ? find_class(SOMClassMgrObject, somIdFromString("SOMObject"), 1, 1) : nullptr;
  if (!parent) {
    SOMError(SOMERROR_NoParentClass, __FILE__, __LINE__);
    return nullptr;  // no parent to derive from
  }
  SOMClass* metaclass = SOM_Resolve(parent, SOMObject, somGetClass)(parent);
  somConstructClass(class_init_routine, parent, metaclass, &class_under_construction);
  return vellumClassData.classObject;
}
