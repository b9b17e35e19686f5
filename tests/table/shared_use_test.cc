// Several processes on one table, each with its own handles: record locks
// seen across processes, and writers and readers working side by side
// without losing or tearing each other's records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "mdx/mdx_file.h"
#include "mdx/tag_delete.h"
#include "platform/coding.h"
#include "support/child_process.h"
#include "support/indexed_table.h"
#include "support/fault_injecting_file_services.h"
#include "support/field_bytes.h"
#include "support/mdx_disk.h"
#include "support/temp_dir.h"
#include "table/record_io.h"

namespace quillbox {
namespace {

using test::start_child;
using test::wait_for;

// The memo text that belongs with a record's fields: the name and group in
// it, and a length that varies so texts move about in the memo file.
std::string note_for(const std::string& name, int group, int version) {
  std::string note = "memo of " + name + " g=" + std::to_string(group) + " v=" + std::to_string(version) + "|";
  // Filler of 0 to 899 bytes: group 9, version 1 gives (333 + 101) % 900 = 434.
  note.append(static_cast<size_t>((group * 37 + version * 101) % 900), 'x');
  return note;
}

// Compares only up to "v=", since the fields hold no version to check against. The group goes
// through atoi, so blanks around the field's digits don't matter; a note shorter than the expected
// head doesn't match.
bool note_matches(const std::string& name, const std::string& group, const std::string& note) {
  std::string head = "memo of " + name + " g=" + std::to_string(std::atoi(group.c_str())) + " v=";
  return note.compare(0, head.size(), head) == 0;
}

constexpr int kSeeds = 3;  // records every test starts with

class SharedUse : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("shared.dbf");
    // A fatal failure inside the helper returns only from the helper; the wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(test::create_names_and_groups_table(path_, 20, 6, kMemoLayoutBlocks));
    vellumData table;
    ASSERT_EQ(vellum_open(&table, path_.c_str()), 0);
    for (int i = 1; i <= kSeeds; ++i) append(table, "SEED" + std::to_string(i), i, 0);
    vellum_close(&table);
  }

  // Sets all three fields so that name, group and memo text belong together, then appends the
  // record. The result is that of vellum_write, so a NAME already in the unique tag shows up as
  // kDuplicateKey.
  static int append(vellumData& table, const std::string& name, int group, int version) {
    vellum_setfld(&table, "NAME", name.c_str());
    vellum_setfld(&table, "GRP", std::to_string(group).c_str());
    vellum_setfld(&table, "NOTE", note_for(name, group, version).c_str());
    return vellum_write(&table);
  }

  test::TempDir dir_{"/dev/shm"};
  std::string path_;
};

// The two pipes fix the order: the child reports once it holds the lock on record 2, and keeps it
// until the parent has made its attempts and answers. Without them the parent might try before the
// lock is taken or after it is gone.
TEST_F(SharedUse, ALockInOneProcessRefusesTheLockAndTheReadInAnother) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t child = start_child([&] {
    vellumData* table = open_table(path_.c_str());
    if (table == nullptr || vellum_go_to(table, 2) != 0 || lock_record(*table) != 0) return 10;
    char ready = 'L';
    // After its byte is sent, the child blocks in read with the lock still held.
    if (write(to_parent[1], &ready, 1) != 1 || read(to_child[0], &ready, 1) != 1) return 11;
    close_all_tables();
    return 0;
  });
  char ready = 0;
  ASSERT_EQ(read(to_parent[0], &ready, 1), 1);

  vellumData* table = open_table(path_.c_str());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(seek_record(*table, 2), 0);
  EXPECT_EQ(lock_record(*table), kLockFailed);
  ASSERT_EQ(seek_record(*table, 2), 0);
  // A plain read is refused with kRecordLocked, while lock_and_read_record reports the lock it
  // could not get.
  EXPECT_EQ(read_record(*table), kRecordLocked);
  EXPECT_EQ(lock_and_read_record(*table), kLockFailed);
  // The neighbours are free, before and behind it.
  ASSERT_EQ(seek_record(*table, 1), 0);
  EXPECT_EQ(read_record(*table), 0);
  EXPECT_EQ(test::field_text(*table, "NAME"), "SEED1");
  ASSERT_EQ(seek_record(*table, 3), 0);
  EXPECT_EQ(lock_and_read_record(*table), 0);
  EXPECT_EQ(test::field_text(*table, "NAME"), "SEED3");
  unlock_record(*table);

  ASSERT_EQ(write(to_child[1], &ready, 1), 1);
  // Waiting for the child's end, not just sending the byte, makes sure its lock is gone before
  // record 2 is tried again.
  EXPECT_EQ(wait_for(child), 0);
  // Once the other process let go, record 2 is there to lock and read.
  ASSERT_EQ(seek_record(*table, 2), 0);
  EXPECT_EQ(lock_and_read_record(*table), 0);
  EXPECT_EQ(test::field_text(*table, "NAME"), "SEED2");
  EXPECT_EQ(close_table(table), 0);
  EXPECT_EQ(table_list, nullptr);
}

// A reader that opened before a writer grew the tags and a key file finds
// the records' entries in pages its open never saw, and takes nothing for
// damage.
TEST_F(SharedUse, AReaderFindsEntriesInPagesAddedSinceItsOpen) {
  // The order of opens is the point: the reader opens the table and the key file while they hold
  // just the three seeds, and the 300 appends come afterwards.
  vellumData reader, writer;
  ASSERT_EQ(vellum_open(&writer, path_.c_str()), 0);
  std::string ndx = dir_.path("names.ndx");
  ASSERT_EQ(define_key_file(writer, ndx.c_str(), "NAME"), 0);
  ASSERT_EQ(open_table_read_only(reader, path_.c_str()), 0);
  KeyFileId reader_keys;
  ASSERT_EQ(open_key_file(reader, ndx.c_str(), &reader_keys), 0);
  const int32_t total = kSeeds + 300;
  for (int32_t r = kSeeds + 1; r <= total; ++r) ASSERT_EQ(append(writer, "NAME" + std::to_string(r), r % 9, 0), 0);
  // The first, a middle and the last appended record. "NAME4" sorts ahead of "NAME40", so the
  // search for the first key at least as large must still give record 4 itself.
  for (int32_t r : {kSeeds + 1, 150, total}) {
    EXPECT_EQ(search_key(reader, reader_keys, ("NAME" + std::to_string(r)).c_str(), kKeyAtLeast), r);
  }
  MultiIndexFile* mdx = as_mdx(*reader.index_list.at(0));
  ASSERT_NE(mdx, nullptr);
  for (int32_t r : {kSeeds + 1, 150, total}) {
    ASSERT_EQ(vellum_go_to(&reader, r), 0);
    EXPECT_FALSE(mdx->damaged) << r;
    // Going to a record also puts each tag on that record's entry. With nine groups for 300
    // records, GROUPS has to find the right one among many equal keys.
    for (const char* tag : {"NAMES", "GROUPS"}) EXPECT_EQ(find_tag(*mdx, tag)->current_recno, r) << tag;
  }
  close_table_read_only(reader);
  EXPECT_EQ(vellum_close(&writer), 0);
}

// Two objects on one table in one process take turns as two processes do:
// each change starts from what the other left in the files, tags and key
// files alike, and a reader opened before them reads what they appended.
TEST_F(SharedUse, TwoObjectsOnOneTableEachWorkFromTheOthersChanges) {
  vellumData first, second, reader;
  ASSERT_EQ(vellum_open(&first, path_.c_str()), 0);
  ASSERT_EQ(vellum_open(&second, path_.c_str()), 0);
  ASSERT_EQ(open_table_read_only(reader, path_.c_str()), 0);
  KeyFileId first_keys, second_keys;
  std::string ndx = dir_.path("names.ndx");
  ASSERT_EQ(define_key_file(first, ndx.c_str(), "NAME", &first_keys), 0);
  ASSERT_EQ(open_key_file(second, ndx.c_str(), &second_keys), 0);

  // names[r - 1] is the name record r should hold, kept up to date through appends and renames.
  std::vector<std::string> names = {"SEED1", "SEED2", "SEED3"};
  for (int i = 0; i < 60; ++i) {
    vellumData& table = i % 2 ? second : first;
    names.push_back("N" + std::to_string(i));
    ASSERT_EQ(append(table, names.back(), i % 7, 0), 0) << i;
    // Numbers must go on across both objects: the first appends record 4, then the second appends
    // record 5.
    EXPECT_EQ(current_record_number(table), static_cast<int32_t>(names.size()));
    // The other object's last record, renamed: its entries are where the
    // other object left them.
    if (i > 0) {
      // The record before the one just added, which the other object appended in the previous
      // turn. At i = 1 that is record 4, and "N0" becomes "N0R".
      int32_t theirs = static_cast<int32_t>(names.size()) - 1;
      ASSERT_EQ(vellum_go_to(&table, theirs), 0);
      names[theirs - 1] += "R";
      vellum_setfld(&table, "NAME", names[theirs - 1].c_str());
      // Appends use groups 0 to 6, so 9 is a new key and the entry has to move in the GROUPS tag
      // as well.
      vellum_setfld(&table, "GRP", "9");
      vellum_setfld(&table, "NOTE", note_for(names[theirs - 1], 9, 1).c_str());
      ASSERT_EQ(vellum_update(&table), 0) << i;
    }
    // The unique tag holds the other object's names too.
    vellumData& other = i % 2 ? first : second;
    // A refused append must not add a record either, or the record number checked in the next turn
    // would be off.
    EXPECT_EQ(append(other, names.back(), 1, 0), kDuplicateKey) << i;
  }

  for (int32_t r = 1; r <= static_cast<int32_t>(names.size()); ++r) {
    ASSERT_EQ(vellum_read(&reader), 0) << r;
    EXPECT_EQ(test::field_text(reader, "NAME"), names[r - 1]);
    EXPECT_TRUE(note_matches(names[r - 1], test::field_text(reader, "GRP"), test::field_text(reader, "NOTE"))) << r;
  }
  // All 63 records are read by now, though the reader opened at three; one more read finds none.
  EXPECT_NE(vellum_read(&reader), 0);
  std::vector<TagEntry> by_key;
  // The entries are fetched before the close, while the second object still has its key file open.
  ASSERT_TRUE(key_entries(second, second_keys, by_key));
  close_table_read_only(reader);
  EXPECT_EQ(vellum_close(&first), 0);
  EXPECT_EQ(vellum_close(&second), 0);

  // Names hold only letters and digits, which sort above the blank, so sorting them unpadded gives
  // the same order as the blank-padded keys.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(by_key.size(), names.size());
  for (size_t i = 0; i < by_key.size(); ++i) {
    std::string key = by_key[i].key;
    while (!key.empty() && key.back() == ' ') key.pop_back();
    EXPECT_EQ(key, sorted[i]);
    // The key must also lead back to its own record, not just stand in the right place.
    EXPECT_EQ(names[by_key[i].record - 1], key);
  }
  CheckSummary check = check_table(path_.c_str());
  // The streamed text is evaluated only when the expectation fails, so front() isn't called on an
  // empty list.
  EXPECT_TRUE(check.findings.empty()) << check.findings.front().place << ": " << check.findings.front().problem;
  EXPECT_EQ(check.records, names.size());
}

// A change that can't read again what another writer changed writes
// nothing and says so; the next one catches up.
TEST_F(SharedUse, AChangeThatCantCatchUpWritesNothingAndTheNextOneDoes) {
  vellumData first, second;
  ASSERT_EQ(vellum_open(&first, path_.c_str()), 0);
  ASSERT_EQ(vellum_open(&second, path_.c_str()), 0);
  ASSERT_EQ(append(second, "FROM-SECOND", 1, 0), 0);
  // Taken after the second object's append, so a difference later could only come from the failed
  // change.
  std::string mdx_before = dir_.read("shared.mdx");
  {
    test::FaultInjectingFileServices faults;
    // Each read fails from the first on, so the object can't fetch what the other one wrote. The
    // faults end with this block.
    faults.fail(test::FaultInjectingFileServices::Call::read, kDiskFull, 1,
                test::FaultInjectingFileServices::Repeat::from_then_on);
    EXPECT_NE(append(first, "FROM-FIRST", 2, 0), 0);
    EXPECT_STRNE(vellum_whaterror(&first), "");
  }
  EXPECT_EQ(dir_.read("shared.mdx"), mdx_before);
  // The same name goes in now, which the unique tag would refuse if the failed attempt had left an
  // entry behind.
  EXPECT_EQ(append(first, "FROM-FIRST", 2, 0), 0) << vellum_whaterror(&first);
  // Three seeds and FROM-SECOND come before it.
  EXPECT_EQ(current_record_number(first), 5);
  EXPECT_EQ(append(second, "FROM-FIRST", 3, 0), kDuplicateKey);
  EXPECT_EQ(vellum_close(&first), 0);
  EXPECT_EQ(vellum_close(&second), 0);
  CheckSummary check = check_table(path_.c_str());
  EXPECT_TRUE(check.findings.empty()) << check.findings.front().place << ": " << check.findings.front().problem;
}

// The raw write goes where seek_end left the file, also when another writer
// changed the table between the two (the turn reads its header again).
TEST_F(SharedUse, ARawWriteGoesWhereSeekEndLeftTheFile) {
  vellumData* raw = open_table(path_.c_str());
  ASSERT_NE(raw, nullptr);
  vellumData other;
  ASSERT_EQ(vellum_open(&other, path_.c_str()), 0);
  // Puts the file behind the last seed, where the raw write below has to land despite the update
  // in between.
  ASSERT_EQ(seek_end(*raw), 0);
  EXPECT_EQ(current_record_number(*raw), kSeeds);
  ASSERT_EQ(vellum_go_to(&other, 1), 0);
  vellum_setfld(&other, "GRP", "77");
  ASSERT_EQ(vellum_update(&other), 0);
  std::fill(raw->record_buffer.begin(), raw->record_buffer.end(), 'r');
  // The first byte of a record is its deletion mark; a blank means not deleted.
  raw->record_buffer[0] = ' ';
  ASSERT_EQ(write_record_raw(*raw), 0u);
  EXPECT_EQ(close_table(raw), 0);
  EXPECT_EQ(vellum_close(&other), 0);
  std::string bytes = dir_.read("shared.dbf");
  // The table header holds its own length at byte 8 and the record length at byte 10. Together
  // they give the place behind the third record.
  uint16_t header_length = get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
  uint16_t record_length = get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
  EXPECT_EQ(bytes.substr(header_length + kSeeds * record_length, 3), " rr");
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x8B);  // the header as it was
}

constexpr int kAppendsPerWriter = 1000;
constexpr int kWriters = 4;

// Writer and counter make each name unique, such as "W2-00017", so the records can be looked up by
// name afterwards.
std::string writer_name(int w, int i) {
  char name[24];
  std::snprintf(name, sizeof name, "W%d-%05d", w, i);
  return name;
}

// Writers append while one process rewrites records and another reads them. When the writers are
// done, the stop file ends the other two, and the parent then checks the table, the tags on disk
// and what outside programs read. Exit codes in the twenties, thirties and forties tell writer,
// updater and reader apart.
TEST_F(SharedUse, FourWritersAnUpdaterAndAReaderLoseNothingAndTearNothing) {
  std::string stop = dir_.path("stop");
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(start_child([&, w] {
      vellumData table;
      if (vellum_open(&table, path_.c_str()) != 0) return 20;
      for (int i = 0; i < kAppendsPerWriter; ++i) {
        if (append(table, writer_name(w, i), i % 50, 0) != 0) return 21;
      }
      return vellum_close(&table) == 0 ? 0 : 22;
    }));
  }
  // Separate processes share no variables, so the existence of a file serves as the stop signal.
  auto stopped = [&] { return std::filesystem::exists(stop); };
  pid_t updater = start_child([&] {
    vellumData table;
    if (vellum_open(&table, path_.c_str()) != 0) return 30;
    for (int version = 1; !stopped(); ++version) {
      int32_t count = static_cast<int32_t>(table.record_count());
      // Spreads the updates over the table and stays within 1 to count: version 1 with three
      // records gives 1 + 7919 % 3 = 3.
      int32_t r = 1 + (version * 7919) % count;
      if (vellum_go_to(&table, r) != 0) return 31;
      // NAME stays as it is, so the parent can still look for each writer's names; only the group
      // and the memo text change, as a pair.
      std::string name = test::field_text(table, "NAME");
      int group = (version * 13) % 50;
      vellum_setfld(&table, "GRP", std::to_string(group).c_str());
      vellum_setfld(&table, "NOTE", note_for(name, group, version).c_str());
      if (vellum_update(&table) != 0) return 32;
    }
    return vellum_close(&table) == 0 ? 0 : 33;
  });
  pid_t reader = start_child([&] {
    int torn = 0;
    for (int pass = 0; !stopped(); ++pass) {
      // A fresh open for each pass, so passes also cover opening the table while it is being
      // changed.
      vellumData table;
      if (open_table_read_only(table, path_.c_str()) != 0) return 40;
      for (int32_t r = 1; r <= static_cast<int32_t>(table.record_count()); ++r) {
        if (vellum_go_to(&table, r) != 0) return 41;
        // A record is torn when its group comes from one update and its memo text from another.
        if (!note_matches(test::field_text(table, "NAME"), test::field_text(table, "GRP"), test::field_text(table, "NOTE"))) ++torn;
      }
      close_table_read_only(table);
    }
    return torn == 0 ? 0 : 42;
  });

  for (pid_t w : writers) EXPECT_EQ(wait_for(w), 0);
  // Written only after the writers have ended, so the updater and the reader keep running
  // alongside the appends.
  dir_.write("stop", "");
  EXPECT_EQ(wait_for(updater), 0);
  EXPECT_EQ(wait_for(reader), 0);

  // Every record is there once, whole, with its own memo text.
  vellumData table;
  ASSERT_EQ(open_table_read_only(table, path_.c_str()), 0);
  const uint32_t total = kSeeds + kWriters * kAppendsPerWriter;
  // Must hold before going on, as the lists below are sized by total.
  ASSERT_EQ(table.record_count(), total);
  std::set<std::string> names;
  // One more than the count, so record numbers, which start at 1, serve directly as indexes.
  std::vector<std::string> name_of(total + 1);
  std::vector<int> group_of(total + 1);
  for (int32_t r = 1; r <= static_cast<int32_t>(total); ++r) {
    ASSERT_EQ(vellum_go_to(&table, r), 0);
    name_of[r] = test::field_text(table, "NAME");
    group_of[r] = std::atoi(test::field_text(table, "GRP").c_str());
    ASSERT_TRUE(note_matches(name_of[r], test::field_text(table, "GRP"), test::field_text(table, "NOTE"))) << r;
    names.insert(name_of[r]);
  }
  close_table_read_only(table);
  // As many different names as records means none is there twice; the loop below shows that no
  // writer's name is missing.
  EXPECT_EQ(names.size(), total);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kAppendsPerWriter; ++i) ASSERT_TRUE(names.count(writer_name(w, i)));
  }

  // Each tag on disk: one entry per record, with that record's key.
  test::MdxDisk disk(dir_.path("shared.mdx"));
  for (int t = 0; t < 2; ++t) {
    test::DiskTag tag = disk.tag(t);
    std::vector<test::DiskEntry> entries = disk.walk(tag);
    // The right number of entries, with valid record numbers and none repeated, leaves exactly one
    // entry for each record.
    ASSERT_EQ(entries.size(), total) << tag.name;
    std::vector<bool> seen(total + 1, false);
    for (const test::DiskEntry& entry : entries) {
      ASSERT_TRUE(entry.record >= 1 && entry.record <= total && !seen[entry.record]) << tag.name;
      seen[entry.record] = true;
      if (tag.key_type == 'N') {
        // Numeric keys are stored as doubles, and small whole groups are exact in them, so plain
        // equality will do.
        EXPECT_EQ(get_f64(reinterpret_cast<const uint8_t*>(entry.key.data())), group_of[entry.record]);
      } else {
        std::string key = entry.key;
        while (!key.empty() && key.back() == ' ') key.pop_back();
        EXPECT_EQ(key, name_of[entry.record]);
      }
    }
  }

  // Independent readers read the table and its memo texts.
  std::string dbfread = "/usr/bin/python3 -c \"import dbfread,sys; t=dbfread.DBF(sys.argv[1], encoding='latin1'); "
                        "print(sum(1 for r in t if r['NOTE'].startswith('memo of ' + r['NAME'])))\" " + path_;
  // Like the command above, it prints how many records have a memo text starting with "memo of"
  // and their own name.
  std::string xbase = "perl -MXBase -e '$t = XBase->new($ARGV[0]) or die; $n = 0; "
                      "for $i (0 .. $t->last_record) { ($d, $name, $g, $note) = $t->get_record($i); "
                      "$n++ if index($note, \"memo of $name\") == 0 } print \"$n\\n\"' " + path_;
  for (const std::string& command : {dbfread, xbase}) {
    // Error output is taken in too: a message that doesn't start with a number reads as 0 below,
    // fails the comparison and is shown with the command.
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string said;
    char chunk[256];
    while (out && fgets(chunk, sizeof chunk, out.get()) != nullptr) said += chunk;
    EXPECT_EQ(std::atoi(said.c_str()), static_cast<int>(total)) << command << "\n" << said;
  }
}

}  // namespace
}  // namespace quillbox
