// Test-only: collects what the library prints on standard output while it
// lives; every other file service goes to the real one.
#pragma once

#include <string>

#include "platform/file_services.h"

namespace quillbox::test {

class MessageCapture : public FileServices {
 public:
  MessageCapture() { install_file_services(this); }
  ~MessageCapture() override { install_file_services(nullptr); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

  uint32_t open(const char* name, uint32_t flags, uint32_t mode, FileHandle* h, uint32_t* action) override {
    return real().open(name, flags, mode, h, action);
  }
  uint32_t read(FileHandle h, void* b, uint32_t n, uint32_t* got) override { return real().read(h, b, n, got); }
  uint32_t write(FileHandle h, const void* b, uint32_t n, uint32_t* put) override {
    return real().write(h, b, n, put);
  }
  uint32_t set_file_ptr(FileHandle h, int64_t d, SeekOrigin o, uint64_t* p) override {
    return real().set_file_ptr(h, d, o, p);
  }
  uint32_t set_file_size(FileHandle h, uint64_t size) override { return real().set_file_size(h, size); }
  uint32_t set_file_locks(FileHandle h, LockRange u, LockRange l, uint32_t t, uint32_t f) override {
    return real().set_file_locks(h, u, l, t, f);
  }
  uint32_t close(FileHandle h) override { return real().close(h); }
  LocalDate local_date() override { return real().local_date(); }
  void print(std::string_view text) override { text_.append(text); }

 private:
  static FileServices& real() { return system_file_services(); }
  std::string text_;
};

}  // namespace quillbox::test
