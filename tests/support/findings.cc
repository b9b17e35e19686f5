#include "support/findings.h"

namespace quillbox::test {
namespace {

std::string listed(const CheckSummary& summary) {
  std::string text;
  for (const CheckFinding& f : summary.findings) text += "  " + f.file + ": " + f.place + ": " + f.problem + "\n";
  return text;
}

}  // namespace

::testing::AssertionResult has_finding(const CheckSummary& summary, const std::string& place,
                                       const std::string& words) {
  for (const CheckFinding& f : summary.findings) {
    if (f.place == place && f.problem.find(words) != std::string::npos) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no finding at '" << place << "' saying '" << words << "' among\n"
                                       << listed(summary);
}

::testing::AssertionResult sound(const CheckSummary& summary) {
  if (summary.findings.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "found\n" << listed(summary);
}

}  // namespace quillbox::test
