#!/bin/bash
# The main job: build the quillbox tool, make a sample table with it when there
# is none yet, and print the table.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages cmake g++ make

cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TESTS=OFF >/dev/null
cmake --build build-sample -j2 --target quillbox_tool >/dev/null
quillbox=build-sample/tools/quillbox

sample=build-sample/sample/people.dbf
if [ ! -e "$sample" ]; then
  mkdir -p "$(dirname "$sample")"
  "$quillbox" create "$sample" ID:N:5 NAME:C:20 CITY:C:16 SALARY:N:10:2 BORN:D ACTIVE:L NOTE:M
  "$quillbox" index "$sample" --tag NAME NAME
  "$quillbox" index "$sample" --tag ID ID --unique
  while IFS='|' read -r id name city salary born active note; do
    "$quillbox" append "$sample" "ID=$id" "NAME=$name" "CITY=$city" "SALARY=$salary" \
      "BORN=$born" "ACTIVE=$active" "NOTE=$note" >/dev/null
  done <<'ROWS'
1|Ada Lovelace|London|52000.00|18151210|T|Wrote the first published algorithm.
2|Jürgen Müller|Köln|48250.50|19700502|T|
3|Grace Hopper|New York|61000.00|19061209|F|Found a moth in the Mark II.
4|Søren Kierkegaard|København|-1234.50|18130505|F|Either/Or.
5|Alan Turing|Wilmslow|58999.99|19120623|T|On computable numbers.
ROWS
  "$quillbox" set "$sample" 3 ACTIVE=Y
  echo "Created $sample"
fi
"$quillbox" info "$sample"
echo
"$quillbox" dump "$sample"
echo
echo "In the order of the tag NAME:"
"$quillbox" dump "$sample" --tag NAME --format csv
