// A writer killed at any moment: a child process appends and updates records
// with memo texts and tags until it is killed, over and over. Every record
// whose write had returned must read back as written, and what the kill
// left unfinished in the indexes is reported by check and repaired by a
// rebuild.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "support/child_process.h"
#include "support/indexed_table.h"
#include "support/field_bytes.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

constexpr int kRounds = 100;

std::string note_for(const std::string& name, int group, int version) {
  std::string note = name + " g" + std::to_string(group) + " v" + std::to_string(version) + "|";
  note.append(static_cast<size_t>((group * 131 + version * 17) % 1500), 'a' + group % 26);
  return note;
}

struct Stored {
  std::string name;
  int group = 0;
  int version = 0;
  // False while the record's text is not known: an update of a 512-byte
  // block layout rewrites a text that keeps its size in place, before the
  // record, so a kill between the two leaves the new text (or part of it)
  // beside the old fields.
  bool text_known = true;
  // False after a kill tore the record's rewrite (see below) until a write
  // sets it again.
  bool group_known = true;
};

// The kernel writes a file a page at a time and a kill stops it between two
// pages: a record that crosses a page boundary of the table file may be left
// with its new bytes before the boundary and its old ones after it.
constexpr uint64_t kPageSize = 4096;

bool crosses_page(const vellumData& table, int32_t record) {
  uint64_t first = table.header.header_length() + uint64_t(record - 1) * table.record_length();
  return first / kPageSize != (first + table.record_length() - 1) / kPageSize;
}

// Whether the record in the buffer holds exactly `expected`.
bool holds(vellumData& table, const Stored& expected) {
  return test::field_text(table, "NAME") == expected.name &&
         (!expected.group_known || test::field_text(table, "GRP") == std::to_string(expected.group)) &&
         (!expected.text_known ||
          test::field_text(table, "NOTE") == note_for(expected.name, expected.group, expected.version));
}

// What the record in the buffer holds, for a failure's message.
std::string described(vellumData& table) {
  std::string note = test::field_text(table, "NOTE");
  return "holds " + test::field_text(table, "NAME") + " g" + test::field_text(table, "GRP") + " \"" +
         note.substr(0, note.find('|')) + "\" (" + std::to_string(note.size()) + " bytes)";
}

// What the child says, one line per step: before a write what it will
// store, after it that the write returned.
void say(int fd, const std::string& line) {
  ssize_t put = write(fd, line.data(), line.size());
  (void)put;
}

// Appends and updates until killed; a write that fails ends the child with a
// nonzero status.
int write_until_killed(const std::string& path, int round, unsigned seed, int out) {
  vellumData table;
  if (vellum_open(&table, path.c_str()) != 0) return 10;
  std::mt19937 random(seed);
  for (int step = 0;; ++step) {
    uint32_t count = table.record_count();
    int group = static_cast<int>(random() % 40);
    if (count == 0 || random() % 3 != 0) {
      std::string name = "R" + std::to_string(round) + "-" + std::to_string(step);
      say(out, "A " + name + " " + std::to_string(group) + "\n");
      vellum_setfld(&table, "NAME", name.c_str());
      vellum_setfld(&table, "GRP", std::to_string(group).c_str());
      vellum_setfld(&table, "NOTE", note_for(name, group, 0).c_str());
      if (vellum_write(&table) != 0) return 11;
      say(out, "a " + std::to_string(current_record_number(table)) + "\n");
    } else {
      int32_t r = static_cast<int32_t>(1 + random() % count);
      int version = round * 1000 + step;
      if (vellum_go_to(&table, r) != 0) return 12;
      std::string name = test::field_text(table, "NAME");
      say(out, "U " + std::to_string(r) + " " + std::to_string(group) + " " + std::to_string(version) + "\n");
      vellum_setfld(&table, "GRP", std::to_string(group).c_str());
      vellum_setfld(&table, "NOTE", note_for(name, group, version).c_str());
      if (vellum_update(&table) != 0) return 13;
      say(out, "u\n");
    }
  }
}

class KillTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override { test::create_names_and_groups_table(path_, 16, 4, GetParam()); }

  // Runs one child and kills it after `steps` finished steps and a pause of
  // `pause_us`; gives what the child said.
  std::string run_and_kill(int round, unsigned seed, int steps, int pause_us) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    pid_t child = test::start_child([&] {
      close(pipe_ends[0]);
      return write_until_killed(path_, round, seed, pipe_ends[1]);
    });
    close(pipe_ends[1]);
    std::string said;
    char chunk[512];
    for (int finished = 0; finished < steps;) {
      ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) finished += chunk[i] == 'a' || chunk[i] == 'u';
      said.append(chunk, static_cast<size_t>(got));
    }
    usleep(static_cast<useconds_t>(pause_us));
    EXPECT_TRUE(test::kill_child(child)) << "round " << round << ": the child ended on its own";
    for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(got));
    close(pipe_ends[0]);
    return said;
  }

  test::TempDir dir_ = test::TempDir::in_memory();
  std::string path_ = dir_.path("killed.dbf");
};

TEST_P(KillTest, EveryReturnedWriteReadsBackAndIndexDamageIsFoundAndRepaired) {
  std::map<int32_t, Stored> stored;  // what each record holds, by what the child said
  std::mt19937 random(20240611);
  int repaired = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string said = run_and_kill(round, static_cast<unsigned>(random()), static_cast<int>(random() % 12),
                                    static_cast<int>(random() % 3000));
    // Replay what the child said. A step it announced but did not report
    // done was under way when it died: its record may hold the old or the
    // new values, and is read again below.
    std::istringstream lines(said);
    std::set<int32_t> touched;
    std::string kind;
    Stored pending;
    int32_t pending_record = 0;
    int32_t torn = 0;  // the record a kill left torn, if any
    bool pending_append = false;
    while (lines >> kind) {
      if (kind == "A") {
        lines >> pending.name >> pending.group;
        pending.version = 0;
        pending_append = true;
      } else if (kind == "a") {
        int32_t r = 0;
        lines >> r;
        stored[r] = pending;
        touched.insert(r);
        pending_append = false;
      } else if (kind == "U") {
        lines >> pending_record >> pending.group >> pending.version;
        touched.insert(pending_record);
      } else if (kind == "u") {
        pending.name = stored[pending_record].name;
        stored[pending_record] = pending;
        pending_record = 0;
      }
    }

    vellumData table;
    ASSERT_EQ(open_table_read_only(table, path_.c_str()), 0) << round;
    // A record whose write was under way holds the old or the new values
    // whole, unless the kill tore it at a page boundary; a new one is
    // counted or not.
    if (pending_record != 0) {
      ASSERT_EQ(vellum_go_to(&table, pending_record), 0) << round;
      Stored updated = stored[pending_record];
      updated.group = pending.group;
      updated.version = pending.version;
      if (holds(table, updated)) {
        stored[pending_record] = updated;
      } else if (!holds(table, stored[pending_record]) && GetParam() == kMemoLayout512) {
        stored[pending_record].text_known = false;
      }
      if (!holds(table, stored[pending_record]) && crosses_page(table, pending_record)) {
        torn = pending_record;
        stored[torn].group_known = stored[torn].text_known = false;
      }
      EXPECT_TRUE(holds(table, stored[pending_record]))
          << "round " << round << ", record " << pending_record << " " << described(table) << ", was g"
          << stored[pending_record].group << " v" << stored[pending_record].version << ", updating to g"
          << pending.group << " v" << pending.version;
    }
    int32_t appended = static_cast<int32_t>(stored.size()) + 1;
    if (pending_append && table.record_count() >= static_cast<uint32_t>(appended)) {
      ASSERT_EQ(vellum_go_to(&table, appended), 0) << round;
      EXPECT_TRUE(holds(table, pending)) << "round " << round << ", record " << appended;
      stored[appended] = pending;
      touched.insert(appended);
    }
    ASSERT_EQ(table.record_count(), stored.size()) << round;
    // The records this round wrote, and every tenth round all of them: a
    // kill must not reach into records it was not writing.
    bool every_record = round % 10 == 9 || round == kRounds - 1;
    for (const auto& [r, expected] : stored) {
      if (!every_record && !touched.count(r)) continue;
      ASSERT_EQ(vellum_go_to(&table, r), 0) << round;
      ASSERT_TRUE(holds(table, expected)) << "round " << round << ", record " << r << " " << described(table)
                                          << ", expected " << expected.name << " g" << expected.group << " v"
                                          << expected.version;
    }
    close_table_read_only(table);

    // The kill may have cut an index change short: check says where, and a
    // rebuild repairs it. The memo file stays sound; the table file may hold
    // a record the kill kept from being counted, which the next append
    // writes over.
    auto damage = [&] {
      std::vector<CheckFinding> found;
      for (const CheckFinding& finding : check_table(path_.c_str()).findings) {
        bool uncounted = finding.file == path_ && finding.problem.find("does not count") != std::string::npos;
        std::string torn_place = "record " + std::to_string(torn) + ",";
        bool about_torn = torn != 0 && (finding.place.find(torn_place) != std::string::npos ||
                                        finding.problem.find(torn_place) != std::string::npos);
        if (uncounted || about_torn) continue;
        EXPECT_NE(finding.file.find(".mdx"), std::string::npos)
            << "round " << round << ": " << finding.file << ": " << finding.place << ": " << finding.problem;
        found.push_back(finding);
      }
      return found;
    };
    if (!damage().empty() || torn != 0) {
      ++repaired;
      vellumData writer;
      ASSERT_EQ(vellum_open(&writer, path_.c_str()), 0);
      if (torn != 0) {
        // A torn record's memo field may name any block, even one inside
        // another record's text: it is emptied first, so that its new text
        // goes to the end of the file, as a user would mend it after a crash.
        Stored& again = stored[torn];
        again = {again.name, round % 40, round * 1000 + 999};
        ASSERT_EQ(vellum_go_to(&writer, torn), 0);
        vellum_setfld(&writer, "NOTE", "");
        ASSERT_EQ(vellum_update(&writer), 0) << writer.error_text;
        vellum_setfld(&writer, "GRP", std::to_string(again.group).c_str());
        vellum_setfld(&writer, "NOTE", note_for(again.name, again.group, again.version).c_str());
        ASSERT_EQ(vellum_update(&writer), 0) << writer.error_text;
        torn = 0;
      }
      EXPECT_EQ(rebuild_indexes(writer), 0);
      EXPECT_EQ(vellum_close(&writer), 0);
      EXPECT_TRUE(damage().empty()) << round;
    }
  }
  RecordProperty("index_repairs", repaired);
  EXPECT_GT(stored.size(), static_cast<size_t>(kRounds));
}

INSTANTIATE_TEST_SUITE_P(MemoLayouts, KillTest, ::testing::Values(kMemoLayout512, kMemoLayoutBlocks),
                         [](const auto& info) { return info.param == kMemoLayout512 ? "Blocks512" : "BlockHeaders"; });

}  // namespace
}  // namespace quillbox
