// The object runtime: environment and class manager, class construction with
// instance data, tokens, resolution, dispatch by id, and SOMError.
#include <gtest/gtest.h>

#include <string>

#include "quillbox/som.h"
#include "support/fault_injecting_file_services.h"
#include "support/som_errors.h"

namespace quillbox {
namespace {

using test::RecordedSomErrors;

// A small class made through the public interface, as a client class is:
// instance data that needs construction, an integer and an address method.
struct CounterData {
  // Too long for a string's inline buffer in the usual libraries, so a destructor that never runs
  // leaks heap memory a leak checker can see.
  std::string label = "a label long enough to live on the heap";
  long count = 0;
};

// SOM_Resolve(object, Counter, method) finds the class object and token here by name, so the
// variable and its members must keep these names. They are not set until counter_class() has run.
struct CounterClassDataStructure {
  SOMClass* classObject;
  somMToken bump;
  somMToken label;
} CounterClassData;
somDToken counter_token;

typedef long Counter_bump_proc(SOMObject* self, long by);
typedef const char* Counter_label_proc(SOMObject* self);

// Works for objects of derived classes too, because the token belongs to the class that introduced
// the data.
CounterData* counter(SOMObject* self) {
  return static_cast<CounterData*>(somDataResolve(self, counter_token));
}

long bump(SOMObject* self, long by) { return counter(self)->count += by; }
const char* label(SOMObject* self) { return counter(self)->label.c_str(); }
long bump_twice(SOMObject* self, long by) { return counter(self)->count += 2 * by; }

// Dispatch by id lands here with the arguments as words: the stub unpacks args[0] and resolves the
// method again, so an override in the object's class would run.
long bump_apply(SOMObject* self, somId, somId, const somWord* args) {
  return SOM_Resolve(self, Counter, bump)(self, static_cast<long>(args[0]));
}
void* label_apply(SOMObject* self, somId, somId, const somWord*) {
  return const_cast<char*>(SOM_Resolve(self, Counter, label)(self));
}

// Runs as somInit on raw instance storage, so placement new has to construct the string before
// anything reads it.
void counter_init(SOMObject* self) { new (counter(self)) CounterData; }
void counter_uninit(SOMObject* self) { counter(self)->~CounterData(); }

// Erases the signature so that methods of different types fit the registration calls; whoever
// calls the pointer must cast it back to the real type first.
template <typename Proc>
somMethodProc* proc(Proc* p) {
  return reinterpret_cast<somMethodProc*>(p);
}

// Creates a class object from the metaclass SOMClass and initializes it. The caller still has to
// add or override methods and call somClassReady before making objects.
SOMClass* new_class(const char* name, SOMClass* parent, long data_size) {
  SOMClass* meta = SOMClassClassData.classObject;
  SOMClass* cls = SOM_Resolve(meta, SOMClass, somNew)(meta);
  SOM_Resolve(cls, SOMClass, somInitClass)(cls, name, parent, data_size, 2, 1, 0);
  return cls;
}

// Builds Counter on first use and returns the same class afterwards. The order matters:
// environment, class, data token, methods, overrides, somClassReady; the pointer is cached last,
// so a later call finds a finished class.
SOMClass* counter_class() {
  if (CounterClassData.classObject) return CounterClassData.classObject;
  somEnvironmentNew();
  SOMClass* cls = new_class("Counter", SOMObjectClassData.classObject, sizeof(CounterData));
  counter_token = SOM_Resolve(cls, SOMClass, somGetInstanceToken)(cls);
  auto add = SOM_Resolve(cls, SOMClass, somAddStaticMethod);
  CounterClassData.bump = add(cls, somIdFromString("bump"), somIdFromString("bump-desc"),
                                proc(bump), nullptr, proc(bump_apply));
  CounterClassData.label =
      add(cls, somIdFromString("label"), nullptr, proc(label), nullptr, proc(label_apply));
  auto override_method = SOM_Resolve(cls, SOMClass, somOverrideSMethod);
  override_method(cls, somIdFromString("somInit"), proc(counter_init));
  override_method(cls, somIdFromString("somUninit"), proc(counter_uninit));
  SOM_Resolve(cls, SOMClass, somClassReady)(cls);
  return CounterClassData.classObject = cls;
}

SOMObject* make(SOMClass* cls) { return SOM_Resolve(cls, SOMClass, somNew)(cls); }
void release(SOMObject* object) { SOM_Resolve(object, SOMObject, somFree)(object); }

TEST(SomEnvironment, BuildsOnceAndFindsClassesByNameAndVersion) {
  SOMClassMgr* manager = somEnvironmentNew();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(somEnvironmentNew(), manager);
  EXPECT_EQ(SOMClassMgrObject, manager);
  EXPECT_EQ(SOMObjectNewClass(1, 1), SOMObjectClassData.classObject);

  auto find = SOM_Resolve(manager, SOMClassMgr, somFindClass);
  somId name = somIdFromString("SOMObject");
  // The class answers to 1, 1 and to the lower 0, 0, while a higher minor or major number finds
  // nothing.
  EXPECT_EQ(find(manager, name, 1, 1), SOMObjectClassData.classObject);
  EXPECT_EQ(find(manager, name, 0, 0), SOMObjectClassData.classObject);
  EXPECT_EQ(find(manager, name, 1, 2), nullptr);  // newer than offered
  EXPECT_EQ(find(manager, name, 2, 0), nullptr);
  EXPECT_EQ(find(manager, somIdFromString("SOMClass"), 1, 1), SOMClassClassData.classObject);
  EXPECT_EQ(find(manager, somIdFromString("NoSuchClass"), 0, 0), nullptr);
}

TEST(SomEnvironment, SameTextGivesSameId) {
  somId id = somIdFromString("open");
  // The text is assembled at run time in another buffer, so equal ids show that the text is
  // compared, not the address.
  EXPECT_EQ(somIdFromString(std::string("op").append("en").c_str()), id);
  EXPECT_STREQ(*id, "open");
  EXPECT_NE(somIdFromString("close"), id);
}

TEST(SomObjects, EachObjectHasItsOwnConstructedInstanceData) {
  SOMClass* cls = counter_class();
  SOMObject* first = make(cls);
  SOMObject* second = make(cls);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(SOM_Resolve(first, SOMObject, somGetClass)(first), cls);

  auto bump_first = SOM_Resolve(first, Counter, bump);
  EXPECT_EQ(bump_first(first, 3), 3);
  EXPECT_EQ(bump_first(first, 4), 7);
  EXPECT_EQ(SOM_Resolve(second, Counter, bump)(second, 1), 1);
  counter(second)->label += " and longer";
  EXPECT_STREQ(SOM_Resolve(first, Counter, label)(first),
               "a label long enough to live on the heap");
  release(first);
  release(second);  // the sanitizers see the strings destroyed
}

TEST(SomObjects, TestClsAcceptsDescendantsOnly) {
  SOMObject* object = make(counter_class());
  SOMObject* plain = make(SOMObjectClassData.classObject);
  RecordedSomErrors errors;
  EXPECT_EQ(somTestCls(object, counter_class(), __FILE__, __LINE__), object);
  EXPECT_EQ(somTestCls(object, SOMObjectClassData.classObject, __FILE__, __LINE__), object);
  EXPECT_TRUE(errors.codes().empty());

  EXPECT_EQ(somTestCls(plain, counter_class(), __FILE__, __LINE__), nullptr);
  EXPECT_EQ(somTestCls(nullptr, counter_class(), __FILE__, __LINE__), nullptr);
  // SOM_Resolve checks the class itself before looking at the token, which adds the third
  // NotAnObject.
  EXPECT_EQ(SOM_Resolve(plain, Counter, bump), nullptr);
  EXPECT_EQ(errors.codes(), (std::vector<int>{SOMERROR_NotAnObject, SOMERROR_NotAnObject,
                                              SOMERROR_NotAnObject}));
  release(object);
  release(plain);
}

TEST(SomObjects, ResolveRefusesATokenTheClassLacks) {
  // Called for its side effect: it fills in CounterClassData.bump.
  counter_class();
  SOMObject* plain = make(SOMObjectClassData.classObject);
  RecordedSomErrors errors;
  // Calling somResolve directly skips the class check of SOM_Resolve, so the token itself is
  // refused, with BadToken instead of NotAnObject.
  EXPECT_EQ(somResolve(plain, CounterClassData.bump), nullptr);
  EXPECT_EQ(errors.codes(), std::vector<int>{SOMERROR_BadToken});
  release(plain);
}

TEST(SomDispatch, CallsTheApplyStubOfTheMethodNamedById) {
  SOMObject* object = make(counter_class());
  const somWord five[] = {5};
  somId bump_id = somIdFromString("bump");
  // The count goes 0 + 5 = 5, then 5 + 5 = 10, so both calls reached the same object's data.
  EXPECT_EQ(SOMObjectCClassData.somDispatchL(object, bump_id, nullptr, five), 5);
  EXPECT_EQ(SOMObjectCClassData.somDispatchL(object, bump_id, nullptr, five), 10);
  EXPECT_EQ(SOMObjectCClassData.somDispatchA(object, somIdFromString("label"), nullptr, nullptr),
            counter(object)->label.c_str());

  SOMClass* cls = counter_class();
  EXPECT_STREQ(*SOM_Resolve(cls, SOMClass, somGetMethodDescriptor)(cls, bump_id), "bump-desc");

  RecordedSomErrors errors;
  EXPECT_EQ(SOMObjectCClassData.somDispatchL(object, somIdFromString("nothing"), nullptr, five),
            0);
  EXPECT_EQ(SOMObjectCClassData.somDispatchA(object, somIdFromString("somFree"), nullptr, five),
            nullptr);  // a method without apply stub can't be dispatched
  EXPECT_EQ(errors.codes(), (std::vector<int>{SOMERROR_NoMethod, SOMERROR_NoMethod}));
  release(object);
}

TEST(SomClasses, ADerivedClassOverridesAndInheritsMethodsAndData) {
  SOMClass* parent = counter_class();
  // Adds no data of its own, so the inherited somInit and somUninit handle Counter's part.
  SOMClass* child = new_class("LoudCounter", parent, 0);
  SOM_Resolve(child, SOMClass, somOverrideSMethod)(child, somIdFromString("bump"),
                                                   proc(bump_twice));
  SOM_Resolve(child, SOMClass, somClassReady)(child);
  const somMethodTab* parent_mtab = SOM_Resolve(child, SOMClass, somGetPClsMtab)(child);

  SOMObject* object = make(child);
  // The token made for Counter picks the child's version here: 0 + 2 * 3 = 6. Through the parent's
  // table the same token gives plain bump: 6 + 1 = 7.
  EXPECT_EQ(SOM_Resolve(object, Counter, bump)(object, 3), 6);  // the override
  auto parent_bump =
      reinterpret_cast<Counter_bump_proc*>(somParentResolve(parent_mtab, CounterClassData.bump));
  EXPECT_EQ(parent_bump(object, 1), 7);
  EXPECT_EQ(counter(object)->count, 7);  // the parent's data, through its token
  EXPECT_STREQ(SOM_Resolve(child, SOMClass, somGetName)(child), "LoudCounter");

  RecordedSomErrors errors;
  // No ancestor has a method of this name, so there is nothing to override and NoMethod is
  // reported.
  SOM_Resolve(child, SOMClass, somOverrideSMethod)(child, somIdFromString("nothing"),
                                                   proc(bump_twice));
  EXPECT_EQ(errors.codes(), std::vector<int>{SOMERROR_NoMethod});
  release(object);
}

TEST(SomError, ProgramsMayReplaceTheHandler) {
  RecordedSomErrors errors;
  SOMError(20012, "here.cc", 7);
  // The default handler would end the program on this code; the recording one returns, so the
  // check below is reached.
  SOMError(SOMERROR_CouldNotStartup, "here.cc", 8);
  EXPECT_EQ(errors.codes(), (std::vector<int>{20012, SOMERROR_CouldNotStartup}));
}

TEST(SomError, TheDefaultHandlerPrintsAndReturnsOnANonFatalCode) {
  // The default handler prints through the installed file services, so this object catches the
  // text.
  test::FaultInjectingFileServices output;
  SOMError(20012, "here.cc", 7);
  EXPECT_EQ(output.output(), "SOM error 20012 in \"here.cc\" at line 7\n");
}

TEST(SomErrorDeathTest, TheDefaultHandlerEndsTheProgramOnAFatalCode) {
  // The statement runs in a child process, so the exit with status 1 doesn't end the test run; the
  // empty pattern accepts any error output.
  EXPECT_EXIT(SOMError(SOMERROR_CouldNotStartup, "here.cc", 9), ::testing::ExitedWithCode(1),
              "");
}

}  // namespace
}  // namespace quillbox
