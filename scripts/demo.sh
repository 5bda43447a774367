#!/usr/bin/env bash
# The main job: builds if needed, then loads examples/demo.csv through the
# TeradataWriter plug-in and the FastLoad stand-in into a SQLite database.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
mkdir -p build
bash scripts/build.sh build -DBREVANTO_TESTS=OFF -DBREVANTO_BENCH=OFF
bin="$root/build/bin"
work="$root/build/demo"
rm -rf "$work" && mkdir -p "$work"
db="$work/demo.db"

echo "== Creating the stand-in's account 'demo'"
printf '%s\n' "demo-password" | "$bin/fastload-sim" --db "$db" --add-user demo

echo "== Storing the action with its password scrambled"
sed -e "s|@DB@|$db|g" -e "s|@FASTLOAD@|$bin/fastload-sim|g" examples/demo-action.xml >"$work/action-clear.xml"
"$bin/brevanto-console" save --action "$work/action-clear.xml" >"$work/action.xml"
rm -f "$work/action-clear.xml"

echo "== Running the load"
status=0
"$bin/brevanto-console" run --action "$work/action.xml" --input examples/demo.csv \
  --output "$work/output.csv" || status=$?

echo
echo "== Rows by status (0 loaded, 1 skipped, 2-8 rejected by the writer)"
awk -F, 'NR > 1 { n[$NF]++ } END { for (s in n) printf "  status %s: %d rows\n", s, n[s] }' "$work/output.csv" | sort
echo
echo "== A few rows of the loaded table"
sqlite3 -header -column "$db" "SELECT * FROM DEMO_SALES ORDER BY ID LIMIT 8;"
echo
sqlite3 "$db" "SELECT 'rows loaded: ' || COUNT(*) FROM DEMO_SALES;"
echo "Output rows: $work/output.csv   Database: $db"
# 3: the load finished with some rows left out of the table (the demo data
# holds a few on purpose); the closing warning above says where they are.
if [ "$status" -eq 3 ]; then
  echo "The load finished; some rows were left out of the table on purpose (exit status 3)."
  exit 0
fi
exit $status
