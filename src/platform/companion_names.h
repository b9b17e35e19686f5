// Where a table's companion files (its memo file, its production index) are
// looked for, and what new ones are called.
//
// The name the format gives comes first (PEOPLE.DBF: PEOPLE.DBt, PEOPLE.mdx);
// then the same name with its extension in upper case and in lower case
// (PEOPLE.DBT, PEOPLE.dbt), as other tools write them; and for a table
// reached through a symbolic link with none of these beside the link, the
// same names beside the link's target.
#pragma once

#include <string>

namespace quillbox {

// The format's name of a companion file, made from the table file's path.
using CompanionRule = std::string (*)(const std::string& table_path);

// The first of the names above that exists; the format's name beside the
// table when none does.
std::string find_companion(const std::string& table_path, CompanionRule format_name);

// The name a new companion file takes: the format's name with its extension
// in the letter case of the table's extension (PEOPLE.DBF: PEOPLE.DBT;
// people.dbf: people.dbt).
std::string new_companion_name(const std::string& table_path, CompanionRule format_name);

}  // namespace quillbox
