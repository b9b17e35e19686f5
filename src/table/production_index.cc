// Giving a table its production multiple-index file: the .mdx beside it,
// marked in header byte 28 so that every later open brings it along.
#include <quillbox/engine.h>

#include "mdx/mdx_create.h"
#include "mdx/mdx_file.h"
#include "core/header.h"
#include "table/table_turn.h"
#include "table/table_open.h"

namespace quillbox {

int production_mdx_create(vellumData& table) {
  // The production file, when open, is the first index (the table's open put it there).
  if (!table.index_list.empty() && as_mdx(*table.index_list.front())) return 0;
  std::string path = production_index_name(table.table_path.c_str());
  if (path.empty()) return kMdxCreateFailed;
  TableTurn turn(table, TurnScope::header);
  if (turn.status() != 0) return turn.status();
  if (int rc = mdx_create(table, path.c_str()); rc != 0) return rc;
  table.header.set_production_mdx(1);
  write_header(table);
  return 0;
}

}  // namespace quillbox
