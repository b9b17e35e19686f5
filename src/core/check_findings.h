// What a check of a table's files finds, gathered file by file: each problem
// with its place in words. A badly damaged file could give one problem per
// record; past a limit a list keeps only the count of the rest.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <quillbox/engine.h>

namespace quillbox {

class Findings {
 public:
  static constexpr size_t kShown = 25;

  // Problems of `file`, one list per subject (a file, or a tag of a file).
  Findings(std::vector<CheckFinding>& out, std::string file) : out_(out), file_(std::move(file)) {}
  // Says how many problems were left out.
  ~Findings() {
    if (left_out_ > 0) {
      out_.push_back({file_, first_left_out_,
                      "this and " + std::to_string(left_out_ - 1) + " more problems are not shown"});
    }
  }
  Findings(const Findings&) = delete;
  Findings& operator=(const Findings&) = delete;

  void add(std::string place, std::string problem) {
    ++count_;
    if (count_ > kShown) {
      if (left_out_++ == 0) first_left_out_ = std::move(place);
      return;
    }
    out_.push_back({file_, std::move(place), std::move(problem)});
  }
  size_t count() const { return count_; }
  const std::string& file() const { return file_; }

 private:
  std::vector<CheckFinding>& out_;
  std::string file_;
  size_t count_ = 0;
  size_t left_out_ = 0;
  std::string first_left_out_;
};

// printf into a string, for the words of a finding.
template <typename... Args>
std::string words(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  return text;
}

// Bytes of a key or a field as readable text in quotes: trailing blanks
// dropped, bytes outside printable ASCII as \xNN.
inline std::string quoted(const std::string& bytes) {
  size_t end = bytes.find_last_not_of(' ');
  std::string out = "'";
  for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') out += static_cast<char>(c);
    else out += words("\\x%02X", c);
  }
  return out + "'";
}

}  // namespace quillbox
