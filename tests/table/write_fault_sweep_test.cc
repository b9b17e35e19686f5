// Every file operation of an append, an update, a table create and a tag
// build is made to fail in turn: with an error, and (for writes) by moving
// only half the bytes. Each run must end with a nonzero result and an error
// text, never a crash; the table, memo and index files must then be exactly as
// before the call, and the same object must do the change once the disk works
// again. Afterwards every record, memo text and tag entry is checked.
//
// The table: ID N(4), NAME C(10), NOTE M, with 63 records, a production
// index of two tags, BYNAME (its one leaf full, so the next key splits it and
// grows a new root) and BYID (numeric), and a key file t.ndx over NAME.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/coding.h"
#include "support/fault_injecting_file_services.h"
#include "support/mdx_disk.h"
#include "support/ndx_disk.h"
#include "support/temp_dir.h"

namespace quillbox {
namespace {

using Call = test::FaultInjectingFileServices::Call;

constexpr int kRecords = 63;

struct Row {
  int id;
  std::string name;
  std::string note;
};

std::string note_for(int id) {
  if (id % 5 == 0) return std::string(600, static_cast<char>('a' + id % 26));  // two 512-byte blocks
  return id % 3 == 0 ? "note " + std::to_string(id) : "";
}

std::vector<Row> template_rows() {
  std::vector<Row> rows;
  for (int id = 1; id <= kRecords; ++id) rows.push_back({id, "N" + std::to_string(id * 37 % 100), note_for(id)});
  return rows;
}

struct Files {
  std::string dbf, dbt, mdx, ndx;
  bool operator==(const Files&) const = default;
};

Files read_files(const test::TempDir& dir) {
  return {dir.read("t.dbf"), dir.read("t.dbt"), dir.read("t.mdx"), dir.read("t.ndx")};
}

void write_files(const test::TempDir& dir, const Files& files) {
  dir.write("t.dbf", files.dbf);
  dir.write("t.dbt", files.dbt);
  dir.write("t.mdx", files.mdx);
  dir.write("t.ndx", files.ndx);
}

// Opens the table with its key file, as a client of both does.
void open_with_key_file(vellumData& table, const test::TempDir& dir) {
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(open_key_file(table, dir.path("t.ndx").c_str()), 0);
}

std::string name_key(const Row& row) { return (row.name + "          ").substr(0, 10); }

void set(vellumData& table, const char* field, const std::string& value) {
  ASSERT_EQ(vellum_setfld(&table, field, value.c_str()), 0) << field << ": " << vellum_whaterror(&table);
}

void set_row(vellumData& table, const Row& row) {
  set(table, "ID", std::to_string(row.id));
  set(table, "NAME", row.name);
  set(table, "NOTE", row.note);
}

std::string get(vellumData& table, const char* field) {
  std::vector<char> value(4096);
  EXPECT_EQ(vellum_getfld_sized(&table, field, value.data(), value.size()), 0) << field;
  return value.data();
}

// The table made once per memo layout, through the library.
Files make_template(const test::TempDir& dir, uint8_t memo_layout) {
  std::string problem;
  NewMemoFile memo{memo_layout, 512};
  EXPECT_EQ(create_table(dir.path("t.dbf").c_str(), {{"ID", 'N', 4}, {"NAME", 'C', 10}, {"NOTE", 'M', 10}},
                         problem, memo),
            0)
      << problem;
  vellumData table;
  EXPECT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  for (const Row& row : template_rows()) {
    set_row(table, row);
    EXPECT_EQ(vellum_write(&table), 0) << vellum_whaterror(&table);
  }
  EXPECT_EQ(production_mdx_create(table), 0);
  EXPECT_EQ(tag_create(table, "BYNAME", "NAME"), 0);
  EXPECT_EQ(tag_create(table, "BYID", "ID"), 0);
  EXPECT_EQ(define_key_file(table, dir.path("t.ndx").c_str(), "NAME"), 0);
  EXPECT_EQ(vellum_close(&table), 0);
  return read_files(dir);
}

// Every record, memo text and entry of the tags BYNAME and BYID and of the
// key file, read from the files; the .mdx holds `tags` tags.
void expect_table_holds(const test::TempDir& dir, const std::vector<Row>& rows, const std::string& run,
                        int tags = 2) {
  SCOPED_TRACE(run);
  vellumData table;
  ASSERT_EQ(open_table_read_only(table, dir.path("t.dbf").c_str()), 0);
  ASSERT_EQ(table.record_count(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(vellum_go_to(&table, static_cast<int32_t>(i + 1)), 0);
    EXPECT_EQ(get(table, "ID"), std::to_string(rows[i].id)) << "record " << i + 1;
    EXPECT_EQ(get(table, "NAME"), (rows[i].name + "          ").substr(0, 10)) << "record " << i + 1;
    EXPECT_EQ(get(table, "NOTE"), rows[i].note) << "record " << i + 1;
  }
  EXPECT_EQ(close_table_read_only(table), 0);

  test::MdxDisk disk(dir.path("t.mdx"));
  ASSERT_EQ(disk.tag_count(), tags);
  for (int t = 0; t < 2; ++t) {
    test::DiskTag tag = disk.tag(t);
    std::vector<test::DiskEntry> entries = disk.walk(tag);
    std::vector<test::DiskEntry> expected;
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string key = name_key(rows[i]);
      if (tag.key_type == 'N') {
        key.assign(8, '\0');
        put_f64(reinterpret_cast<uint8_t*>(key.data()), rows[i].id);
      }
      expected.push_back({static_cast<uint32_t>(i + 1), key});
    }
    // In key order; equal keys (none here) in any order.
    auto by_key = [&](const test::DiskEntry& a, const test::DiskEntry& b) {
      if (tag.key_type == 'N') {
        return get_f64(reinterpret_cast<const uint8_t*>(a.key.data())) <
               get_f64(reinterpret_cast<const uint8_t*>(b.key.data()));
      }
      return a.key < b.key;
    };
    std::sort(expected.begin(), expected.end(), by_key);
    EXPECT_EQ(entries, expected) << tag.name;
  }
  std::vector<test::DiskEntry> expected;
  for (size_t i = 0; i < rows.size(); ++i) expected.push_back({static_cast<uint32_t>(i + 1), name_key(rows[i])});
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  EXPECT_EQ(test::NdxDisk(dir.path("t.ndx")).walk(), expected) << "t.ndx";
}

struct Change {
  const char* name;
  std::function<void(vellumData&)> prepare;  // before the faults
  std::function<int16_t(vellumData&)> run;
  std::function<void(std::vector<Row>&)> expected;  // what the rows become
};

const Row kNewRow{64, "ANEW", std::string(700, 'q')};

std::vector<Change> changes() {
  return {
      {"append", [](vellumData& t) { set_row(t, kNewRow); }, [](vellumData& t) { return vellum_write(&t); },
       [](std::vector<Row>& rows) { rows.push_back(kNewRow); }},
      // Record 5 holds a 600-byte text that grows; its key changes.
      {"update",
       [](vellumData& t) {
         ASSERT_EQ(vellum_go_to(&t, 5), 0);
         set(t, "NAME", "CHANGED");
         set(t, "NOTE", std::string(1200, 'u'));
       },
       [](vellumData& t) { return vellum_update(&t); },
       [](std::vector<Row>& rows) {
         rows[4].name = "CHANGED";
         rows[4].note = std::string(1200, 'u');
       }},
  };
}

enum class Fault { error, half };

struct Sweep {
  Call call;
  Fault fault;
};

const Sweep kSweeps[] = {{Call::open, Fault::error},         {Call::read, Fault::error},
                         {Call::write, Fault::error},        {Call::write, Fault::half},
                         {Call::set_file_ptr, Fault::error}, {Call::set_file_size, Fault::error}};

void plan(test::FaultInjectingFileServices& faults, const Sweep& sweep, int k) {
  if (sweep.fault == Fault::half) faults.halve_transfer(sweep.call, k);
  else faults.fail(sweep.call, kDiskFull, k);
}

std::string describe(const char* what, const Sweep& sweep, int k) {
  static const char* calls[] = {"open", "read", "write", "set_file_ptr", "set_file_size", "set_file_locks",
                                "close", "remove"};
  return std::string(what) + ": " + (sweep.fault == Fault::half ? "half of " : "failed ") +
         calls[static_cast<int>(sweep.call)] + " #" + std::to_string(k);
}

// Runs `operation` with the k-th call of each sweep failing, for every k until
// the operation no longer reaches it: `failed` checks each failing run,
// `done` the run that succeeds.
void sweep(const char* what, const std::function<void()>& setup, const std::function<int()>& operation,
           const std::function<void(const std::string&)>& failed, const std::function<void(const std::string&)>& done,
           const std::vector<Sweep>& sweeps = {std::begin(kSweeps), std::end(kSweeps)}) {
  for (const Sweep& s : sweeps) {
    for (int k = 1;; ++k) {
      std::string run = describe(what, s, k);
      setup();
      int rc;
      bool reached;
      std::string printed;
      {
        test::FaultInjectingFileServices faults;
        plan(faults, s, k);
        rc = operation();
        reached = faults.count(s.call) >= k;
        printed = faults.output();
      }
      if (!reached) {
        ASSERT_EQ(rc, 0) << run;
        done(run);
        break;
      }
      ASSERT_NE(rc, 0) << run << ", printed: " << printed;
      failed(run);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

class WriteFaultSweep : public ::testing::TestWithParam<uint8_t> {};

TEST_P(WriteFaultSweep, EveryFailureIsReportedAndTakenBackWhole) {
  test::TempDir dir("/dev/shm");
  const Files before = make_template(dir, GetParam());
  for (const Change& change : changes()) {
    std::vector<Row> after = template_rows();
    change.expected(after);
    vellumData table;
    int failures = 0;
    auto expect_done = [&](const std::string& run) {
      ASSERT_EQ(vellum_close(&table), 0) << run;
      expect_table_holds(dir, after, run);
    };
    sweep(
        change.name,
        [&] {
          write_files(dir, before);
          open_with_key_file(table, dir);
          change.prepare(table);
        },
        [&] { return change.run(table); },
        [&](const std::string& run) {
          ++failures;
          EXPECT_STRNE(vellum_whaterror(&table), "") << run;
          ASSERT_TRUE(read_files(dir) == before) << run << ": " << vellum_whaterror(&table);
          // With the disk working again, the same object makes the change.
          ASSERT_EQ(change.run(table), 0) << run << ": " << vellum_whaterror(&table);
          expect_done(run);
        },
        expect_done);
    EXPECT_GT(failures, 20) << change.name;
  }
}

TEST_P(WriteFaultSweep, ATagBuildIsReportedAndTakenBackWhole) {
  test::TempDir dir("/dev/shm");
  const Files before = make_template(dir, GetParam());
  const std::vector<Row> rows = template_rows();
  vellumData table;
  auto expect_third_tag = [&](const std::string& run) {
    ASSERT_EQ(vellum_close(&table), 0) << run;
    expect_table_holds(dir, rows, run, 3);
    test::MdxDisk disk(dir.path("t.mdx"));
    std::vector<test::DiskEntry> entries = disk.walk(disk.tag(2));
    ASSERT_EQ(entries.size(), size_t{kRecords}) << run;
    std::vector<bool> seen(kRecords + 1, false);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint32_t r = entries[i].record;
      ASSERT_TRUE(r >= 1 && r <= kRecords && !seen[r]) << run;
      seen[r] = true;
      const Row& row = rows[r - 1];
      std::string id = std::to_string(row.id);
      EXPECT_EQ(entries[i].key, std::string(4 - id.size(), ' ') + id + (row.name + "          ").substr(0, 10)) << run;
      if (i > 0) {
        EXPECT_LE(entries[i - 1].key, entries[i].key) << run;
      }
    }
  };
  sweep(
      "tag build",
      [&] {
        write_files(dir, before);
        ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
      },
      [&] { return tag_create(table, "BYBOTH", "ID+NAME"); },
      [&](const std::string& run) {
        EXPECT_STRNE(vellum_whaterror(&table), "") << run;
        EXPECT_EQ(list_tags(table).size(), 2u) << run;
        ASSERT_TRUE(read_files(dir) == before) << run << ": " << vellum_whaterror(&table);
        ASSERT_EQ(tag_create(table, "BYBOTH", "ID+NAME"), 0) << run;  // the same object, the disk working
        expect_third_tag(run);
      },
      expect_third_tag);
}

// A key file's define, over ID: made whole, or not at all (no file left).
TEST_P(WriteFaultSweep, AKeyFileDefineIsReportedAndTakenBackWhole) {
  test::TempDir dir("/dev/shm");
  const Files before = make_template(dir, GetParam());
  const std::vector<Row> rows = template_rows();
  const std::string ids = dir.path("ids.ndx");
  vellumData table;
  auto expect_key_file = [&](const std::string& run) {
    ASSERT_EQ(vellum_close(&table), 0) << run;
    expect_table_holds(dir, rows, run);
    std::vector<test::DiskEntry> entries = test::NdxDisk(ids).walk();
    ASSERT_EQ(entries.size(), size_t{kRecords}) << run;
    for (size_t i = 0; i < entries.size(); ++i) {  // IDs 1 to 63 are in record order
      EXPECT_EQ(entries[i].record, i + 1) << run;
      EXPECT_EQ(test::ndx_number(entries[i].key), rows[i].id) << run;
    }
  };
  sweep(
      "key file define",
      [&] {
        std::filesystem::remove(ids);
        write_files(dir, before);
        ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
      },
      [&] { return define_key_file(table, ids.c_str(), "ID"); },
      [&](const std::string& run) {
        EXPECT_STRNE(vellum_whaterror(&table), "") << run;
        EXPECT_FALSE(std::filesystem::exists(ids)) << run;
        ASSERT_TRUE(read_files(dir) == before) << run << ": " << vellum_whaterror(&table);
        ASSERT_EQ(define_key_file(table, ids.c_str(), "ID"), 0) << run;  // the same object, the disk working
        expect_key_file(run);
      },
      expect_key_file);
}

// A disk that stops writing for good: the change can't be taken back, the
// error text names every file left half-changed, and the table refuses
// further changes instead of building on them.
TEST(WriteFault, FilesThatCanNotBePutBackAreNamedAndChangesRefused) {
  test::TempDir dir("/dev/shm");
  make_template(dir, kMemoLayout512);
  vellumData table;
  ASSERT_EQ(vellum_open(&table, dir.path("t.dbf").c_str()), 0);
  set_row(table, kNewRow);
  {
    test::FaultInjectingFileServices faults;
    faults.fail(Call::write, kDiskFull, 5, test::FaultInjectingFileServices::Repeat::from_then_on);
    EXPECT_NE(vellum_write(&table), 0);  // memo text, memo header, record, an index page, then the next
  }
  std::string text = vellum_whaterror(&table);
  EXPECT_NE(text.find("Updating tag BYNAME of index file " + dir.path("t.mdx") + " failed"), std::string::npos)
      << text;
  EXPECT_NE(text.find("; could not put back t.dbf, t.dbt, t.mdx (tags BYNAME, BYID), which may no longer match each other"),
            std::string::npos)
      << text;
  EXPECT_EQ(vellum_write(&table), 1);
  EXPECT_EQ(std::string(vellum_whaterror(&table)).rfind("Changes are refused: ", 0), 0u) << vellum_whaterror(&table);
  EXPECT_EQ(vellum_close(&table), 0);
}

TEST(CreateFaultSweep, AFailedCreateLeavesNoFileBehind) {
  test::TempDir dir("/dev/shm");
  std::string path = dir.path("t.dbf"), problem;
  auto exists = [&](const char* name) { return std::filesystem::exists(dir.path(name)); };
  for (uint8_t layout : {kMemoLayout512, kMemoLayoutBlocks}) {
    sweep(
        "create",
        [&] {
          std::filesystem::remove(path);
          std::filesystem::remove(dir.path("t.dbt"));
        },
        [&] {
          return create_table(path.c_str(), {{"ID", 'N', 4}, {"NOTE", 'M', 10}}, problem, NewMemoFile{layout, 1024});
        },
        [&](const std::string& run) {
          EXPECT_NE(problem, "") << run;
          EXPECT_FALSE(exists("t.dbf")) << run;
          EXPECT_FALSE(exists("t.dbt")) << run;
        },
        [&](const std::string& run) {
          vellumData table;
          ASSERT_EQ(vellum_open(&table, path.c_str()), 0) << run;
          EXPECT_EQ(table.record_count(), 0u) << run;
          EXPECT_EQ(table.has_memo, 1) << run;
          EXPECT_EQ(vellum_close(&table), 0) << run;
        },
        {{Call::open, Fault::error}, {Call::write, Fault::error}, {Call::write, Fault::half},
         {Call::set_file_ptr, Fault::error}});
  }
}

INSTANTIATE_TEST_SUITE_P(MemoLayouts, WriteFaultSweep, ::testing::Values(kMemoLayout512, kMemoLayoutBlocks),
                         [](const auto& info) { return info.param == kMemoLayout512 ? "Blocks512" : "BlockHeaders"; });

}  // namespace
}  // namespace quillbox
