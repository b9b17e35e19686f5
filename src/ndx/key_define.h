// Making a new key file for a table: the expression checked against the
// table's fields, the file created with its anchor, added to the index list
// and built from the records.
#pragma once

#include "core/record_source.h"
#include "core/table.h"
#include "ndx/key_file.h"

namespace quillbox {

// Every check runs before the file is created, so a refused definition leaves
// neither file nor list entry: kFieldNotKeyable (a memo, logical or float
// field), kUnknownKeyField (a name that is no field of the table, or a piece
// with blanks around a name), kKeyTooShort ("Key length too short": the
// expression names no field), kKeyTooLong (over 100 bytes, or an expression
// longer than 487 characters). Then kKeyFileCreateFailed when the file can't
// be created (or exists, unless exists_action says otherwise); after that the
// key file stays open in the list: kKeyFileError when the anchor can't be
// written, else the build's result (0 for a table without records).
int define_key_file(vellumData& table, const char* path, const char* expression,
                    RecordSource& records, KeyFile** defined = nullptr);

}  // namespace quillbox
