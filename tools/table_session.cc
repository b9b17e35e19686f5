#include "table_session.h"

#include <cstdio>

#include <quillbox/engine.h>

#include "class/methods.h"
#include "platform/file_services.h"

namespace quillbox::tool {
namespace {

// The system's file services with messages going to standard error.
class MessagesToStderr : public FileServices {
 public:
  uint32_t open(const char* name, uint32_t flags, uint32_t mode, FileHandle* h, uint32_t* action) override {
    return system().open(name, flags, mode, h, action);
  }
  uint32_t read(FileHandle h, void* buffer, uint32_t count, uint32_t* got) override {
    return system().read(h, buffer, count, got);
  }
  uint32_t write(FileHandle h, const void* buffer, uint32_t count, uint32_t* written) override {
    return system().write(h, buffer, count, written);
  }
  uint32_t set_file_ptr(FileHandle h, int64_t distance, SeekOrigin origin, uint64_t* position) override {
    return system().set_file_ptr(h, distance, origin, position);
  }
  uint32_t set_file_size(FileHandle h, uint64_t size) override { return system().set_file_size(h, size); }
  uint32_t set_file_locks(FileHandle h, LockRange unlock, LockRange lock, uint32_t timeout,
                          uint32_t flags) override {
    return system().set_file_locks(h, unlock, lock, timeout, flags);
  }
  uint32_t close(FileHandle h) override { return system().close(h); }
  LocalDate local_date() override { return system().local_date(); }
  void print(std::string_view text) override {
    bool line_end = !text.empty() && text.back() == '\n';
    std::fprintf(stderr, "quillbox: %.*s%s", static_cast<int>(text.size()), text.data(), line_end ? "" : "\n");
  }

 private:
  static FileServices& system() { return system_file_services(); }
};

}  // namespace

void route_library_messages_to_stderr() {
  static MessagesToStderr services;
  install_file_services(&services);
}

TableSession::TableSession() : table_(new vellumData) {}

TableSession::~TableSession() {
  close();
  delete table_;
}

Outcome TableSession::outcome(int code) const { return {code, table_->error_text}; }

Outcome TableSession::open(const std::string& path, Access access) {
  int code = access == Access::read_only ? open_table_read_only(*table_, path.c_str())
                                         : vellum_open(table_, path.c_str());
  return outcome(code);
}

void TableSession::close() {
  if (table_->is_open()) vellum_close(table_);
}

TableInfo TableSession::info() const {
  const DbfHeader& h = table_->header;
  TableInfo info{};
  info.version = h.version();
  info.year = 1900 + h.bytes[hdr::year];
  info.month = h.bytes[hdr::month];
  info.day = h.bytes[hdr::day];
  info.record_count = h.record_count();
  info.header_length = h.header_length();
  info.record_length = h.record_length();
  for (const FieldDesc& field : table_->field_table) info.has_memo_fields |= field.type == 'M';
  info.memo_layout = table_->memo_layout;
  info.memo_file_open = table_->has_memo == 1;
  if (info.memo_file_open) {
    info.memo_block_size = table_->memo_layout == kMemoLayout512 ? 512 : table_->memo_block_size;
    info.memo_file_size = memo_file_size(*table_);
  }
  return info;
}

std::vector<FieldInfo> TableSession::fields() const {
  std::vector<FieldInfo> fields;
  for (const FieldDesc& f : table_->field_table) fields.push_back({f.name, f.type, f.width, f.decimals});
  return fields;
}

bool TableSession::read() { return vellum_read(table_) == 0; }

Outcome TableSession::go_to(int32_t record_number) { return outcome(vellum_go_to(table_, record_number)); }

int32_t TableSession::record_number() const { return table_->current_record; }

bool TableSession::deleted() const {
  return !table_->record_buffer.empty() && table_->record_buffer[0] == '*';
}

Outcome TableSession::get(const std::string& field, std::string& value) {
  std::vector<char> buffer(256);
  int code = vellum_getfld_sized(table_, field.c_str(), buffer.data(), buffer.size());
  size_t needed = 0;
  if (code != 0 && std::sscanf(table_->error_text, kValueTooLongText, &needed) == 1) {
    buffer.resize(needed);
    code = vellum_getfld_sized(table_, field.c_str(), buffer.data(), buffer.size());
  }
  value = buffer.data();
  return outcome(code);
}

Outcome TableSession::set(const std::string& field, const std::string& value) {
  return outcome(vellum_setfld(table_, field.c_str(), value.c_str()));
}

Outcome TableSession::write() { return outcome(vellum_write(table_)); }

Outcome TableSession::update() { return outcome(vellum_update(table_)); }

Outcome TableSession::create(const std::string& path, const std::vector<FieldInfo>& fields,
                             const MemoFileChoice& memo) {
  std::vector<NewField> new_fields;
  for (const FieldInfo& f : fields) new_fields.push_back({f.name, f.type, f.width, f.decimals});
  NewMemoFile memo_file;
  memo_file.layout = memo.layout == 0 ? kMemoLayout512 : kMemoLayoutBlocks;
  memo_file.block_size = static_cast<uint16_t>(memo.block_size);
  std::string problem;
  int code = create_table(path.c_str(), new_fields, problem, memo_file);
  return {code, problem};
}

}  // namespace quillbox::tool
