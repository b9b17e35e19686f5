// The sample files that independent dBASE tools wrote, with their manifests.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillbox::test {

// Path of a file in the fixtures folder.
std::string fixture_path(const std::string& name);

// The manifest beside a fixture (`people3` reads people3.json).
nlohmann::json manifest(const std::string& name);

// A manifest string holds one latin-1 byte per character; these are the bytes.
std::string latin1_bytes(const std::string& utf8);

}  // namespace quillbox::test
