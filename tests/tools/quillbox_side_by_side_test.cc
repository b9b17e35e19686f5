// Several quillbox commands run side by side on one table, as scripts run
// them: appends, changes and dumps lose and tear nothing, and a record held
// by `quillbox lock` is refused to the others.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace quillbox {
namespace {

using test::ToolRun;

// Runs the tool from several processes at once on one shared table and checks that no record is
// lost, no text is mixed up and a held record is refused to others. Every record follows one rule,
// NOTE is "note of " plus NAME, so a reader can tell a torn record without knowing when it was
// written. Children report through exit codes, which the parent collects before judging the final
// table.
class SideBySide : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run({"create", path_, "NAME:C:12", "N:N:5", "NOTE:M", "--memo-layout", "4"}).status, 0);
    ASSERT_EQ(run({"index", path_, "--tag", "NAMES", "NAME", "--unique"}).status, 0);
    ASSERT_EQ(run({"index", path_, "--tag", "NUMS", "N"}).status, 0);
    for (const char* name : {"ONE", "TWO", "THREE"}) {
      ASSERT_EQ(run({"append", path_, std::string("NAME=") + name, "NOTE=note of " + std::string(name)}).status, 0);
    }
  }
  ToolRun run(const std::vector<std::string>& args) { return test::run_tool(dir_, args); }

  test::TempDir dir_ = test::TempDir::in_memory();
  // Built from dir_, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::string path_ = dir_.path("shared.dbf");
};

TEST_F(SideBySide, AppendsChangesAndDumpsTogetherLoseAndTearNothing) {
  constexpr int kAppenders = 3, kAppends = 12;
  std::vector<pid_t> children;
  for (int a = 0; a < kAppenders; ++a) {
    // The copy of a fixes this child's number. It goes into every name, as in A2-11, which keeps
    // the keys distinct for the unique tag.
    children.push_back(test::start_child([&, a] {
      test::TempDir own;
      for (int i = 0; i < kAppends; ++i) {
        std::string name = "A" + std::to_string(a) + "-" + std::to_string(i);
        ToolRun r = test::run_tool(own, {"append", path_, "NAME=" + name, "N=" + std::to_string(i),
                                         "NOTE=note of " + name});
        // A return value reaches the parent through wait_for; a failed expectation in the child's
        // own process would not.
        if (r.status != 0) return 1;
      }
      return 0;
    }));
  }
  children.push_back(test::start_child([&] {
    test::TempDir own;
    for (int i = 0; i < 8; ++i) {
      // Rewrites record 2 with the same text each time, so the link between NAME and NOTE must
      // hold before, during and after each change.
      if (test::run_tool(own, {"set", path_, "2", "N=" + std::to_string(i), "NOTE=note of TWO"}).status != 0) return 1;
    }
    return 0;
  }));
  children.push_back(test::start_child([&] {
    test::TempDir own;
    for (int i = 0; i < 4; ++i) {
      ToolRun dump = test::run_tool(own, {"dump", path_, "--format", "jsonl", "--typed"});
      if (dump.status != 0) return 1;
      // Every record beside its own text.
      std::istringstream lines(dump.out);
      for (std::string line; std::getline(lines, line);) {
        size_t name = line.find("\"NAME\":\"");
        if (name == std::string::npos) return 2;
        // The marker "NAME":" is 8 characters long, so the value starts at name + 8 and runs to
        // the next quote. It has to be free of padding to match the text in NOTE.
        std::string value = line.substr(name + 8, line.find('"', name + 8) - name - 8);
        if (line.find("\"NOTE\":\"note of " + value + "\"") == std::string::npos) return 3;
      }
    }
    return 0;
  }));
  for (pid_t child : children) EXPECT_EQ(test::wait_for(child), 0);

  ToolRun dump = run({"dump", path_, "--format", "jsonl", "--typed"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::set<std::string> names;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    size_t name = line.find("\"NAME\":\"");
    names.insert(line.substr(name + 8, line.find('"', name + 8) - name - 8));
  }
  // 3 records from setup and 3 times 12 appended make 39. The set drops repeats, so this counts
  // distinct names.
  EXPECT_EQ(names.size(), 3u + kAppenders * kAppends);
  EXPECT_EQ(names.count("A2-11"), 1u);
  ToolRun check = run({"check", path_});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(SideBySide, ALockedRecordIsRefusedToTheOthersUntilLetGo) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const char* tool = std::getenv("QUILLBOX_TOOL");
  ASSERT_NE(tool, nullptr);
  pid_t holder = test::start_child([&] {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    // execl replaces the child, so holder is the process id of the tool itself and killing it ends
    // the lock. The last argument needs the cast because a variadic call must end in a null char
    // pointer. The return below is reached only if execl fails.
    execl(tool, "quillbox", "lock", path_.c_str(), "2", "--hold", "600", static_cast<char*>(nullptr));
    return 127;
  });
  // With the parent's write end closed, the read ends rather than hangs if the tool dies without a
  // word.
  close(out[1]);
  char said[16] = {};
  // Waits until the tool says it holds the lock, so the commands below can't run too early. One
  // byte stays unread to keep the text terminated.
  ASSERT_GT(read(out[0], said, sizeof said - 1), 0);
  EXPECT_STREQ(said, "locked\n");

  // Reading, changing and locking the held record are all refused, while other records and
  // appending remain open.
  EXPECT_EQ(run({"get", path_, "2", "NAME"}).status, 1);
  EXPECT_EQ(run({"set", path_, "2", "N=5"}).status, 1);
  EXPECT_EQ(run({"lock", path_, "2", "--hold", "0"}).status, 1);
  EXPECT_EQ(run({"get", path_, "3", "NAME"}).out, "THREE       \n");
  EXPECT_EQ(run({"set", path_, "3", "N=5"}).status, 0);
  EXPECT_EQ(run({"append", path_, "NAME=FOUR"}).out, "4\n");

  // The holder was to keep the lock for 600 seconds, so the successful read below shows that its
  // death releases the record.
  EXPECT_TRUE(test::kill_child(holder));
  close(out[0]);
  EXPECT_EQ(run({"get", path_, "2", "NAME"}).out, "TWO         \n");
  EXPECT_EQ(run({"lock", path_, "2", "--hold", "0"}).out, "locked\n");
  EXPECT_EQ(run({"lock", path_, "2"}).status, 2);  // --hold is needed
}

}  // namespace
}  // namespace quillbox
