// Test-only: while alive, SOMError records the codes it is given and returns,
// instead of the default handler (which ends the program on a fatal code).
#pragma once

#include <vector>

namespace quillbox::test {

class RecordedSomErrors {
 public:
  RecordedSomErrors();
  ~RecordedSomErrors();
  RecordedSomErrors(const RecordedSomErrors&) = delete;
  RecordedSomErrors& operator=(const RecordedSomErrors&) = delete;

  const std::vector<int>& codes() const { return codes_; }

 private:
  static void record(int code, const char* file_name, int line_number);

  std::vector<int> codes_;
  void (*previous_)(int, const char*, int);
};

}  // namespace quillbox::test
