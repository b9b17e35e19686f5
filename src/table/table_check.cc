// Checking a table and its companion files (quillbox/engine.h): the table's
// header and records here, the memo file and the indexes by their own
// checkers, all fed from one pass over the records.
#include <quillbox/engine.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/check_findings.h"
#include "mdx/mdx_check.h"
#include "memo/memo_check.h"
#include "platform/companion_names.h"
#include "platform/file_services.h"
#include "platform/progress.h"
#include "table/table_open.h"

namespace quillbox {
namespace {

constexpr uint32_t kBatchBytes = 64 * 1024;

// The descriptors of a dBASE table; FoxPro's versions and field types are
// its own, and only the record length is checked there.
void check_descriptors(const vellumData& table, Findings& findings) {
  uint8_t version = table.header.version();
  const bool foxpro = is_foxpro_family(version);
  if (!foxpro && version != kVersionPlain && version != kVersionMemo512 && version != kVersionMemoBlocks) {
    findings.add("header", words("version byte %02X is none of dBASE III's and IV's (03, 83, 8B)", version));
  }
  if (version == kVersionPlain && has_memo_fields(table)) {
    findings.add("header", "the table has memo fields, but its version byte 03 names no memo file");
  }
  std::vector<NewField> fields;
  uint32_t widths = 1;  // the deletion flag
  for (const FieldDesc& f : table.field_table) {
    fields.push_back({f.name, f.type, f.width, f.decimals});
    widths += f.width;
  }
  if (std::string problem = foxpro ? "" : check_new_fields(fields); !problem.empty()) {
    findings.add("field descriptors", problem);
  }
  if (table.record_length() != widths) {
    findings.add("header", words("the record length is %u, but the deletion flag and the fields take %u bytes",
                                 unsigned{table.record_length()}, widths));
  }
}

// The records the file holds whole, of those the header counts.
uint32_t check_file_size(vellumData& table, Findings& findings) {
  uint64_t size = 0;
  DosSetFilePtr(table.table_handle, 0, SeekOrigin::end, &size);
  const uint64_t start = table.header.header_length(), length = table.record_length();
  const uint32_t counted = table.header_record_count;  // the open fitted record_count() to the file
  if (start > size) {
    findings.add("header", words("the records would start at byte %llu, behind the end of the file (%llu bytes)",
                                 static_cast<unsigned long long>(start), static_cast<unsigned long long>(size)));
    return 0;
  }
  const uint64_t whole = (size - start) / length;
  if (whole < counted) {
    findings.add("header", words("it counts %u records, but the file of %llu bytes ends %s record %llu", counted,
                                 static_cast<unsigned long long>(size),
                                 (size - start) % length == 0 ? "before" : "inside",
                                 static_cast<unsigned long long>(whole + 1)));
    return static_cast<uint32_t>(whole);
  }
  const uint64_t behind = size - start - counted * length;
  if (behind >= length) {
    findings.add("end of file", words("%llu bytes follow record %u, the last the header counts: a record or more "
                                      "it does not count", static_cast<unsigned long long>(behind), counted));
  }
  return counted;
}

// A table opened for inspection is never written, so its close writes nothing.
void close_unchanged(vellumData& table) { static_cast<void>(close_table_files(table)); }

}  // namespace

CheckSummary check_table(const char* table_file_name) {
  CheckSummary summary;
  std::vector<CheckFinding>& out = summary.findings;
  vellumData table;
  TableOpenResult opened = open_table_files(table, table_file_name, TableAccess::inspect);
  {
    Findings findings(out, table_file_name);
    if (opened.os_rc != 0) {
      findings.add("file", words("can't be opened (system code %u)", opened.os_rc));
      return summary;
    }
    if (opened.header_rc != 0) {
      findings.add("header", table.error_text);
      close_unchanged(table);
      return summary;
    }
    check_descriptors(table, findings);
    const uint32_t records = check_file_size(table, findings);

    // FoxPro's memo files (.fpt) and index files are not checked.
    const bool foxpro = is_foxpro_family(table.header.version());
    std::optional<Findings> memo_findings;
    std::unique_ptr<MemoCheck> memo;
    if (!foxpro && has_memo_fields(table)) {
      if (table.has_memo == 1) {
        memo_findings.emplace(out, table.memo_name);
        memo = std::make_unique<MemoCheck>(table, *memo_findings);
      } else {
        findings.add("memo file", "the table has memo fields, but its memo file " +
                                      (table.memo_name.empty() ? memo_file_name(table_file_name) : table.memo_name) +
                                      " can't be opened or has no usable block size");
      }
    }
    std::unique_ptr<MdxCheck> mdx;
    if (table.header.production_mdx() != 0 && !foxpro) {
      mdx = std::make_unique<MdxCheck>(table, find_companion(table_file_name, production_index_name), records, out);
    }

    const uint32_t length = table.record_length();
    const uint32_t batch = std::max<uint32_t>(1, kBatchBytes / length);
    std::vector<uint8_t> bytes(size_t{batch} * length);
    uint64_t position = 0;
    DosSetFilePtr(table.table_handle, table.data_offset, SeekOrigin::begin, &position);
    for (uint32_t first = 1; first <= records; first += batch) {
      report_progress("checking records", first - 1, records);
      uint32_t count = std::min(batch, records - first + 1), got = 0;
      uint32_t rc = DosRead(table.table_handle, bytes.data(), count * length, &got);
      if (rc != 0 || got < count * length) {
        findings.add(words("record %u", first + (rc != 0 ? 0 : got / length)),
                     words("can't be read (system code %u)", rc));
        break;
      }
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + size_t{i} * length;
        const uint32_t n = first + i;
        if (record[0] != ' ' && record[0] != '*') {
          findings.add(words("record %u", n), words("its deletion flag is byte %02X, neither ' ' nor '*'", record[0]));
        }
        if (memo) memo->add_record(n, record);
        if (mdx) mdx->add_record(n, record);
        ++summary.records;
      }
    }
    report_progress("checking records", records, records);
    if (memo) {
      memo->finish();
      summary.memo_texts = memo->texts();
    }
    if (mdx) {
      mdx->finish();
      summary.tags = mdx->tags();
      summary.entries = mdx->entries();
    }
  }
  close_unchanged(table);
  return summary;
}

}  // namespace quillbox
