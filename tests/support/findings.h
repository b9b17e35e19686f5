// Test-only: looking for a problem among what check_table found.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <quillbox/engine.h>

namespace quillbox::test {

// Whether a finding has exactly this place and a problem that holds `words`.
::testing::AssertionResult has_finding(const CheckSummary& summary, const std::string& place,
                                       const std::string& words);

// Whether nothing was found.
::testing::AssertionResult sound(const CheckSummary& summary);

}  // namespace quillbox::test
