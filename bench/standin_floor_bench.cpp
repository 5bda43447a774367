// The FastLoad stand-in's floor: what SQLite alone takes to store the rows
// the way the stand-in stores them, so that a load through the stand-in can
// be set beside it.
//
//   standin_floor_bench DB CSV TABLE
//       reads the CSV (sqlite_loop_bench --make-csv's typed header) into
//       typed values first, then stores every row into TABLE (made
//       beforehand, with its index) as the stand-in does: the same cache
//       size, one transaction, INSERT statements of 16 rows with every value
//       bound without a copy, the rest one by one. No conversion, no
//       duplicate check, no record to split: what is left is SQLite's own
//       work. Prints "RESULT floorRows N" and "RESULT floorSeconds S" (the
//       inserts and the commit alone); run it as a whole process beside the
//       load for the whole-process floor.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t rowsPerStatement = 16;  // the stand-in's batch

struct Cell {
    char kind;  // i integer, f floating point, t text
    long long i = 0;
    double f = 0.0;
    std::string t;
};

std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(
            line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool readCells(const char* csvPath, size_t* columns, std::vector<Cell>* cells) {
    std::ifstream in(csvPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return false;
    std::string kinds;
    for (const std::string& name : splitLine(line)) {
        const size_t colon = name.rfind(':');
        const std::string suffix = colon == std::string::npos ? "" : name.substr(colon + 1);
        kinds += suffix == "int" ? 'i' : suffix == "float" ? 'f' : 't';
    }
    *columns = kinds.size();
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitLine(line);
        if (fields.size() != kinds.size()) return false;
        for (size_t c = 0; c < kinds.size(); ++c) {
            Cell cell;
            cell.kind = kinds[c];
            if (cell.kind == 'i')
                cell.i = std::strtoll(fields[c].c_str(), nullptr, 10);
            else if (cell.kind == 'f')
                cell.f = std::strtod(fields[c].c_str(), nullptr);
            else
                cell.t = fields[c];
            cells->push_back(std::move(cell));
        }
    }
    return true;
}

sqlite3_stmt* prepareInsert(sqlite3* db, const char* table, size_t columns, size_t rows) {
    std::string sql = std::string("INSERT INTO \"") + table + "\" VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        sql += r == 0 ? "(" : ", (";
        for (size_t c = 0; c < columns; ++c) sql += c == 0 ? "?" : ", ?";
        sql += ")";
    }
    sqlite3_stmt* s = nullptr;
    return sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK ? s : nullptr;
}

bool store(sqlite3_stmt* s, const Cell* cells, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const Cell& cell = cells[k];
        const int n = static_cast<int>(k) + 1;
        if (cell.kind == 'i')
            sqlite3_bind_int64(s, n, cell.i);
        else if (cell.kind == 'f')
            sqlite3_bind_double(s, n, cell.f);
        else
            sqlite3_bind_text64(s, n, cell.t.data(), cell.t.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    return sqlite3_step(s) == SQLITE_DONE && sqlite3_reset(s) == SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: standin_floor_bench DB CSV TABLE\n");
        return 2;
    }
    size_t columns = 0;
    std::vector<Cell> cells;
    if (!readCells(argv[2], &columns, &cells) || columns == 0) {
        std::fprintf(stderr, "standin_floor_bench: cannot read %s\n", argv[2]);
        return 1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "standin_floor_bench: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    bool ok =
        sqlite3_exec(db, "PRAGMA cache_size = -4096", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* batch = ok ? prepareInsert(db, argv[3], columns, rowsPerStatement) : nullptr;
    sqlite3_stmt* single = ok ? prepareInsert(db, argv[3], columns, 1) : nullptr;
    ok = batch != nullptr && single != nullptr;
    const size_t rows = cells.size() / columns;
    size_t r = 0;
    for (; ok && r + rowsPerStatement <= rows; r += rowsPerStatement)
        ok = store(batch, &cells[r * columns], rowsPerStatement * columns);
    for (; ok && r < rows; ++r) ok = store(single, &cells[r * columns], columns);
    sqlite3_finalize(batch);
    sqlite3_finalize(single);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "standin_floor_bench: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) return 1;
    std::printf("RESULT floorRows %zu\nRESULT floorSeconds %.6f\n", rows, seconds);
    return 0;
}
