// Filling a key file from every record: gather all keys, sort them in memory,
// and write the tree bottom-up, each page exactly once and full.
#pragma once

#include <cstdint>

#include "core/record_source.h"
#include "core/table.h"
#include "ndx/key_file.h"

namespace quillbox {

// Builds the key file anew from the table's records (its old pages are
// dropped; the file ends behind its last new block). A unique key file keeps
// the first record of each key and leaves out the others ("Duplicate key not
// written to index file"). Afterwards the table stands again on the record it
// stood on. 0 (also "No records to index": nothing written); kNoSortMemory
// ("Not enough memory for index sorting") or a record read's code, with
// nothing written; kKeyFileError when a write failed; or the code of setting
// the file's size.
int build_key_file(vellumData& table, KeyFile& key_file, RecordSource& records);

// Appends one entry to the page of the node's level during a build: a record
// number on the leaf level, a child's block above it. A full page is written
// first, its greatest key passed up to the level above (made when missing, as
// the new root), and the node moves on to a fresh page. 0, or kKeyFileError
// when a write failed.
int append_built_entry(KeyFile& key_file, KeyPage& node, const uint8_t* key, uint32_t value);

// Closes a build: from the leaf level up, each level's last page passes its
// greatest key up and is written; then the anchor. 0, or kKeyFileError when a
// write failed.
int finish_built_levels(KeyFile& key_file, KeyPage& leaves);

// A build fed from outside, key by key (the engine's append_built_entry): the
// first entry starts it on a key file without entries. Keys must come in key
// order: kInvalidParameter for one that comes too early, kInvalidParameter
// also for a key file that has entries already; kDuplicateKey for a repeated
// key of a unique key file ("Duplicate key not written to index file").
int append_client_entry(KeyFile& key_file, const uint8_t* key, int32_t record);
// Finishes such a build, if one is open: every other operation on the key
// file does this first. 0, or kKeyFileError when a write failed.
int finish_client_build(KeyFile& key_file);

}  // namespace quillbox
