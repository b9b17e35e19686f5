// The vellum class in the object runtime: creation and its version check,
// the class data words, the static method table with its apply and
// redispatch stubs, and objects used through the client bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "class/vellum_class.h"
#include "quillbox/vellum.hpp"
#include "support/fault_injecting_file_services.h"
#include "support/som_errors.h"
#include "support/table_writer.h"
#include "support/temp_dir.h"
#include "core/table.h"

namespace quillbox {
namespace {

using test::RecordedSomErrors;

// Tests the vellum class at three levels: its creation by vellumNewClass, the class data and
// static method table this fills, and objects used through the stubs or the Vellum wrapper. These
// constants are positions in vellum_static_methods, so they must follow the order that
// NineMethodsInReleaseOrder checks. The class data, the class manager pointer and the trace level
// are global to the process, so a test that changes one puts it back before it ends. Objects reach
// their state through tokens that exist once the class has been made.
constexpr int kOpen = 0, kGoTo = 3, kGetfld = 6, kWhaterror = 8;

// Gives the tests a view of state that the methods don't return, such as current_record. The
// pointer leads into the object itself, so it is good for as long as the object lives, and the
// token requires the class to have been created first.
vellumData* data_of(vellum* object) {
  return static_cast<vellumData*>(somDataResolve(object, vellumCClassData.instanceDataToken));
}

// NAME C(10), QTY N(5): six records ANNA, BERT, ... FRED.
std::string six_record_table(const test::TempDir& dir) {
  test::TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}};
  for (const char* name : {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FRED"}) {
    spec.records.push_back(test::record(spec, {name, "    1"}));
  }
  std::string path = dir.path("six.dbf");
  test::write_table(path, spec);
  return path;
}

TEST(VellumNewClass, VersionCheck) {
  struct Case {
    int32_t major, minor;
    bool refused;
  };
  // Major must be 0 and minor must not be above 0: a minor of -1 passes, a major of -1 does not.
  // The refused cases come last, when the class already exists, so the check has to run on later
  // calls too and not just at creation.
  const Case cases[] = {{0, 0, false}, {0, -1, false}, {0, 0, false},
                        {1, 0, true},  {0, 1, true},   {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor);
    test::FaultInjectingFileServices output;
    RecordedSomErrors errors;
    SOMClass* cls = vellumNewClass(c.major, c.minor);
    EXPECT_NE(cls, nullptr);  // creation goes on after the report
    EXPECT_EQ(cls, vellumClassData.classObject);
    EXPECT_EQ(output.output(), c.refused ? "vellumNewClass: Error, bad version numbers.\n" : "");
    EXPECT_EQ(errors.codes(), c.refused ? std::vector<int>{SOMERROR_BadVersion} : std::vector<int>{});
  }
}

TEST(VellumNewClass, ALaterCallReturnsTheClassWithoutTheRuntime) {
  // Makes sure the class exists before the manager is taken away, so that the second call has
  // something to return.
  SOMClass* cls = vellumNewClass(0, 0);
  SOMClassMgr* manager = SOMClassMgrObject;
  SOMClassMgrObject = nullptr;  // a call reaching the runtime would report 20149
  RecordedSomErrors errors;
  // The checks from here on don't end the test when they fail, so the manager is put back in any
  // case.
  EXPECT_EQ(vellumNewClass(0, 0), cls);
  EXPECT_EQ(SOMClassMgrObject, nullptr);
  EXPECT_TRUE(errors.codes().empty());
  SOMClassMgrObject = manager;
}

// Runs vellumNewClass as on its first call, with `manager` as the class
// manager; puts the real class and manager back afterwards.
SOMClass* first_creation(SOMClassMgr* manager, std::vector<int>* codes) {
  // Ensures that a complete class is there to be saved, even when this test runs first.
  vellumNewClass(0, 0);
  // The whole structure is copied, not just classObject, because a new creation could overwrite
  // the tokens that existing objects depend on.
  const vellumClassDataStructure saved = vellumClassData;
  SOMClassMgr* saved_manager = SOMClassMgrObject;
  // A null class object is what sends the next call down the creation path instead of returning
  // the existing class.
  vellumClassData.classObject = nullptr;
  SOMClassMgrObject = manager;
  // Recording starts after the preparatory call, so the codes belong to the creation under test.
  RecordedSomErrors errors;
  SOMClass* cls = vellumNewClass(0, 0);
  *codes = errors.codes();
  vellumClassData = saved;
  SOMClassMgrObject = saved_manager;
  return cls;
}

TEST(VellumNewClass, NoClassWithoutAClassManager) {
  std::vector<int> codes;
  EXPECT_EQ(first_creation(nullptr, &codes), nullptr);
  EXPECT_EQ(codes, std::vector<int>{SOMERROR_CouldNotStartup});
}

// Replaces somFindClass below. The cast to somMethodProc hides the signature from the compiler, so
// the parameters here must be kept in step with the real method by hand.
SOMClass* no_class_found(SOMClassMgr*, somId, int32_t, int32_t) { return nullptr; }

TEST(VellumNewClass, NoClassWithoutTheParentClass) {
  // A class manager that knows no class at all.
  somEnvironmentNew();
  SOMClass* meta = SOMClassClassData.classObject;
  // Calling somNew on the metaclass yields a new, still empty class object. It has to be
  // initialized, given its override and declared ready, in that order, before it can make
  // instances.
  SOMClass* empty_mgr_class = SOM_Resolve(meta, SOMClass, somNew)(meta);
  SOM_Resolve(empty_mgr_class, SOMClass, somInitClass)(
      empty_mgr_class, "EmptyClassMgr", SOMClassMgrClassData.classObject, 0, 0, 1, 0);
  SOM_Resolve(empty_mgr_class, SOMClass, somOverrideSMethod)(
      empty_mgr_class, somIdFromString("somFindClass"),
      reinterpret_cast<somMethodProc*>(no_class_found));
  SOM_Resolve(empty_mgr_class, SOMClass, somClassReady)(empty_mgr_class);
  SOMClassMgr* empty_mgr = SOM_Resolve(empty_mgr_class, SOMClass, somNew)(empty_mgr_class);

  std::vector<int> codes;
  EXPECT_EQ(first_creation(empty_mgr, &codes), nullptr);
  // The code differs from the one for a null manager: here the manager answers, but the lookup of
  // the parent class finds nothing.
  EXPECT_EQ(codes, std::vector<int>{SOMERROR_NoParentClass});
  // first_creation has already put the real manager back, so freeing this one leaves no dangling
  // global pointer.
  SOM_Resolve(empty_mgr, SOMObject, somFree)(empty_mgr);
}

TEST(VellumClassData, HoldsTheClassTokensAndTheInstanceData) {
  SOMClass* cls = vellumNewClass(0, 0);
  ASSERT_NE(cls, nullptr);
  // Twelve words: the class object, nine method tokens, vellumData and reserved. Clients address
  // these by position, so a member added or moved would change the layout they rely on.
  static_assert(sizeof(vellumClassDataStructure) == 12 * sizeof(void*));
  static_assert(sizeof(vellumCClassDataStructure) == 2 * sizeof(void*));

  // Listed in the order of the static method table, so that index i means the same method in both.
  const somMToken method_words[] = {vellumClassData.open,   vellumClassData.read,
                                    vellumClassData.write,  vellumClassData.go_to,
                                    vellumClassData.update, vellumClassData.close,
                                    vellumClassData.getfld, vellumClassData.setfld,
                                    vellumClassData.whaterror};
  for (int i = 0; i < kVellumMethodCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(method_words[i], nullptr);
    // classData points at the word that receives the token. A table row pointing at its
    // neighbour's word would be caught here.
    EXPECT_EQ(*vellum_static_methods[i].classData, method_words[i]);
  }
  EXPECT_NE(vellumClassData.vellumData, nullptr);
  EXPECT_EQ(vellumClassData.reserved, nullptr);

  EXPECT_EQ(vellumCClassData.parentMtab, SOM_Resolve(cls, SOMClass, somGetPClsMtab)(cls));
  EXPECT_NE(vellumCClassData.parentMtab, nullptr);
  EXPECT_EQ(vellumCClassData.instanceDataToken,
            SOM_Resolve(cls, SOMClass, somGetInstanceToken)(cls));
  EXPECT_STREQ(SOM_Resolve(cls, SOMClass, somGetName)(cls), "vellum");
  // Looking the class up by name must lead to the same object, which shows that it was registered
  // with the class manager.
  EXPECT_EQ(SOM_Resolve(SOMClassMgrObject, SOMClassMgr, somFindClass)(
                SOMClassMgrObject, somIdFromString("vellum"), 0, 0),
            cls);

  // Word 9 reaches the instance data's first member: the start of vellumData.
  Vellum table;
  EXPECT_EQ(somDataResolve(table.object(), vellumClassData.vellumData), data_of(table.object()));
}

TEST(VellumStaticMethods, NineMethodsInReleaseOrder) {
  const char* names[] = {"open",  "read",   "write",  "go_to",    "update",
                         "close", "getfld", "setfld", "whaterror"};
  // Creating an object first ensures that the class exists and the tokens read in the loop are
  // filled in.
  Vellum table;
  for (int i = 0; i < kVellumMethodCount; ++i) {
    const somStaticMethod_t& method = vellum_static_methods[i];
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(*method.methodId, names[i]);
    EXPECT_STREQ(*method.methodDescriptor, "----");
    EXPECT_NE(method.redispatchStub, nullptr);
    EXPECT_NE(method.applyStub, nullptr);
    // Resolving the token on a real object must give the procedure named in the same row, which
    // ties token, method table and static table together.
    EXPECT_EQ(somResolve(table.object(), *method.classData), method.method);
  }
}

// Opens the six-record table through the wrapper, then lets the tests call the stubs on the same
// object, so results can be compared with the state seen through data_of.
class VellumStubs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(table_);
    ASSERT_EQ(table_.open(six_record_table(dir_).c_str()), 0);
  }
  // Calls an apply stub whose method returns an integer; the arguments travel as a list of words
  // instead of as parameters. For example, kGoTo with {5} picks row 3 and does the work of
  // go_to(5). A method that returns an address needs the other cast, as in the whaterror test.
  long apply_int(int method, std::vector<somWord> args) {
    const somStaticMethod_t& m = vellum_static_methods[method];
    return reinterpret_cast<somApplyIntProc*>(m.applyStub)(table_.object(), m.methodId,
                                                          m.methodDescriptor, args.data());
  }

  test::TempDir dir_;
  Vellum table_;
};

TEST_F(VellumStubs, GoToThroughItsApplyStubTakesTheRecordNumberFromTheList) {
  EXPECT_EQ(apply_int(kGoTo, {5}), 0);
  EXPECT_EQ(data_of(table_.object())->current_record, 5);
  // The table has six records, so 7 is refused; the code and the text come through the stub as
  // they would from a direct call.
  EXPECT_EQ(apply_int(kGoTo, {7}), 1);
  EXPECT_STREQ(table_.whaterror(), "Invalid record number");
}

TEST_F(VellumStubs, GetfldThroughItsApplyStubTakesNameThenBuffer) {
  ASSERT_EQ(table_.go_to(2), 0);
  char value[16] = "unchanged";
  // Addresses are passed as words, the name first and then the buffer. The lower-case name still
  // finds NAME, and the value comes back padded to the field's 10 characters.
  EXPECT_EQ(apply_int(kGetfld, {reinterpret_cast<somWord>("name"),
                                reinterpret_cast<somWord>(value)}),
            0);
  EXPECT_STREQ(value, "BERT      ");
}

TEST_F(VellumStubs, ApplyStubOfAnAddressMethod) {
  const somStaticMethod_t& m = vellum_static_methods[kWhaterror];
  // Record 0 is refused, which leaves a text for whaterror to return.
  table_.go_to(0);
  void* text = reinterpret_cast<somApplyAddrProc*>(m.applyStub)(
      table_.object(), m.methodId, m.methodDescriptor, nullptr);
  // The same address, not just equal text: callers get a pointer into the object, so a later call
  // can change what they see.
  EXPECT_EQ(text, data_of(table_.object())->error_text);
  EXPECT_STREQ(static_cast<const char*>(text), "Invalid record number");
}

TEST_F(VellumStubs, RedispatchReachesTheMethod) {
  // Unlike an apply stub, a redispatch stub is called with the method's own parameters, so it is
  // cast to the method's own type.
  auto* go_to = reinterpret_cast<vellum_go_to_proc*>(vellum_static_methods[kGoTo].redispatchStub);
  EXPECT_EQ(go_to(table_.object(), 4), 0);
  EXPECT_EQ(data_of(table_.object())->current_record, 4);
  EXPECT_EQ(go_to(table_.object(), 0), 1);

  auto* whaterror =
      reinterpret_cast<vellum_whaterror_proc*>(vellum_static_methods[kWhaterror].redispatchStub);
  EXPECT_STREQ(whaterror(table_.object()), "Invalid record number");

  auto* getfld =
      reinterpret_cast<vellum_getfld_proc*>(vellum_static_methods[kGetfld].redispatchStub);
  char value[16] = "";
  ASSERT_EQ(go_to(table_.object(), 6), 0);
  EXPECT_EQ(getfld(table_.object(), "NAME", value), 0);
  EXPECT_STREQ(value, "FRED      ");
}

TEST_F(VellumStubs, StubsRefuseAnObjectOfAnotherClass) {
  // A bare SOMObject is a valid object but has no vellum instance data, so going on to the method
  // would touch memory that isn't there.
  SOMObject* plain = SOM_Resolve(SOMObjectClassData.classObject, SOMClass, somNew)(
      SOMObjectClassData.classObject);
  RecordedSomErrors errors;
  const somStaticMethod_t& m = vellum_static_methods[kGoTo];
  const somWord five[] = {5};
  EXPECT_EQ(reinterpret_cast<somApplyIntProc*>(m.applyStub)(plain, m.methodId,
                                                            m.methodDescriptor, five),
            VELLUM_NOT_CALLED);
  EXPECT_EQ(vellum_open(plain, "x.dbf"), VELLUM_NOT_CALLED);
  EXPECT_STREQ(vellum_whaterror(plain), "");
  // One error for each of the three calls: the apply stub, open and whaterror. The last returns an
  // empty string instead of null, so its result can still be printed.
  EXPECT_EQ(errors.codes(), std::vector<int>(3, SOMERROR_NotAnObject));
  SOM_Resolve(plain, SOMObject, somFree)(plain);
}

TEST(VellumObjects, TwoOpenObjectsKeepTheirOwnState) {
  test::TempDir dir;
  Vellum people, notes;
  ASSERT_EQ(people.open(dir.copy_fixture("people3.dbf").c_str()), 0);
  ASSERT_EQ(notes.open(dir.copy_fixture("notes3.dbf").c_str()), 0);

  // Calls on the two objects alternate from here on, so position or error text shared between them
  // would show up in the other object's results.
  EXPECT_EQ(people.go_to(12), 0);
  EXPECT_EQ(notes.go_to(12), 1);  // notes3 has 8 records
  EXPECT_STREQ(notes.whaterror(), "Invalid record number");
  EXPECT_STREQ(people.whaterror(), "");

  EXPECT_EQ(notes.go_to(8), 0);
  EXPECT_EQ(people.go_to(3), 0);
  EXPECT_EQ(notes.read(), 1);
  EXPECT_EQ(people.read(), 0);
  EXPECT_STREQ(notes.whaterror(), "end of file");
  EXPECT_STREQ(people.whaterror(), "");
  EXPECT_EQ(data_of(people.object())->current_record, 4);

  char name[32], title[32];
  EXPECT_EQ(people.getfld("NAME", name), 0);
  EXPECT_EQ(notes.go_to(1), 0);
  EXPECT_EQ(notes.getfld("TITLE", title), 0);
  // Values keep their trailing spaces, so the lengths are the field widths, 20 and 24, whatever
  // the text.
  EXPECT_EQ(std::strlen(name), 20u);
  EXPECT_EQ(std::strlen(title), 24u);
  EXPECT_EQ(people.close(), 0);
  EXPECT_EQ(notes.close(), 0);
}

// The wrapper's getfld forms: into a string as long as the text, or into a
// buffer that bounds it.
TEST(VellumWrapper, GetfldIntoAStringTakesATextOfAnyLength) {
  test::TempDir dir;
  std::string path = dir.copy_fixture("notes3.dbf");
  // The memo file must lie beside the table under the same base name, because NOTE's text is read
  // from there.
  dir.copy_fixture("notes3.dbt");
  Vellum table;
  ASSERT_EQ(table.open(path.c_str()), 0);
  ASSERT_EQ(table.go_to(6), 0);  // a memo text of 1500 bytes
  std::string note;
  EXPECT_EQ(table.getfld("NOTE", note), 0);
  EXPECT_EQ(note.size(), 1500u);
  // One byte more than the text, for the terminator: 1501 bytes are an exact fit and must be
  // accepted.
  std::vector<char> whole(note.size() + 1);
  EXPECT_EQ(table.getfld("NOTE", whole.data(), whole.size()), 0);
  EXPECT_EQ(note, whole.data());
  EXPECT_EQ(table.getfld("TITLE").size(), 24u);

  EXPECT_EQ(table.getfld("NOSUCH", note), 1);
  // The string still held the 1500-byte note, so a failed call has to clear it rather than leave
  // the old value behind.
  EXPECT_EQ(note, "");
  EXPECT_STREQ(table.whaterror(), "Unknown field");
  EXPECT_EQ(table.getfld("NOSUCH"), "");
}

TEST(VellumWrapper, GetfldIntoAnArrayCutsAtItsSize) {
  test::TempDir dir;
  Vellum table;
  ASSERT_EQ(table.open(six_record_table(dir).c_str()), 0);
  ASSERT_EQ(table.go_to(1), 0);
  char small[5];
  // The array's size bounds the copy: four characters and a terminator fit into 5 bytes. The call
  // still returns 1, and the text gives the full need, 10 characters plus the terminator.
  EXPECT_EQ(table.getfld("NAME", small), 1);
  EXPECT_STREQ(small, "ANNA");
  EXPECT_STREQ(table.whaterror(), "Field value needs a buffer of 11 bytes");
  char enough[11];
  EXPECT_EQ(table.getfld("NAME", enough), 0);
  EXPECT_STREQ(enough, "ANNA      ");
}

TEST(VellumWrapper, AVellumWithoutObjectHandsOutNoData) {
  Vellum moved_from;
  // The move hands the object over and leaves moved_from empty. Using it afterwards is deliberate
  // here: data() throws, while the getfld forms report through their return value.
  Vellum table(std::move(moved_from));
  ASSERT_TRUE(table);
  EXPECT_FALSE(moved_from);
  EXPECT_THROW(moved_from.data(), std::logic_error);
  char value[8];
  EXPECT_EQ(moved_from.getfld("NAME", value), VELLUM_NOT_CALLED);
  EXPECT_EQ(moved_from.getfld("NAME"), "");
  EXPECT_NO_THROW(table.data());
}

TEST(VellumObjects, ReleasingAnObjectClosesItsOpenTable) {
  test::TempDir dir;
  std::string path = six_record_table(dir);
  // Set up outside the inner block, so it is still counting when the wrapper's destructor closes
  // the table.
  test::FaultInjectingFileServices files;
  {
    Vellum table;
    ASSERT_EQ(table.open(path.c_str()), 0);
    ASSERT_EQ(table.go_to(6), 0);
    ASSERT_EQ(table.update(), 0);
  }
  EXPECT_EQ(files.count(test::FaultInjectingFileServices::Call::close), 1);
  // After the update the header was written back on the way: record 6 stands in bytes 12-13.
  std::vector<uint8_t> bytes = test::read_file(path);
  // The two bytes are stored low byte first: 6 and 0 give 6 | 0 << 8 = 6.
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 6);
}

TEST(VellumObjects, TheTraceNamesARealSourceLine) {
  Vellum table;
  test::FaultInjectingFileServices output;
  SOM_TraceLevel = 1;
  // No table is open, so the call itself fails. That doesn't matter, because the trace line is
  // printed on entry.
  table.go_to(1);
  SOM_TraceLevel = 0;
  std::smatch match;
  // A named copy is needed because match keeps iterators into this string, and they are used
  // further down.
  const std::string printed = output.output();
  ASSERT_TRUE(std::regex_match(printed, match,
                               std::regex("\"([a-z_]+\\.cc)\": ([0-9]+):\tIn vellum:go_to \n")))
      << printed;
  // The named line of the class's sources is go_to's own entry.
  std::filesystem::path source =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src" /
      "class" / match[1].str();
  std::ifstream in(source);
  ASSERT_TRUE(in) << source;
  std::string line;
  // Counts down while reading, so the loop ends with the traced line in `line`: for 3 it reads
  // three lines and stops before a fourth.
  for (int n = std::stoi(match[2].str()); n > 0 && std::getline(in, line);) --n;
  EXPECT_NE(line.find("\"go_to\""), std::string::npos) << line;
}

}  // namespace
}  // namespace quillbox
