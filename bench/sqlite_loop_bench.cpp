// The end-to-end comparison's two helpers.
//
//   sqlite_loop_bench --make-csv SHAPE ROWS FILE
//       writes ROWS rows of SHAPE as CSV with a typed header (ID:int, ...),
//       for brevanto-console and, skipping the header, for sqlite3 .import;
//       FILE "-" is standard output. SHAPE "c4": ID INTEGER, PRICE FLOAT,
//       NAME text, QTY INTEGER; "c12": five integers, three floats and four
//       texts (I1..I5, F1..F3, T1..T4).
//   sqlite_loop_bench --insert DB CSV TABLE [ROWS_PER_STATEMENT]
//       reads the CSV into memory, then inserts every row into TABLE through
//       one prepared statement in one transaction: the plainest load SQLite
//       allows, its own limit. The header's ":int" and ":float" suffixes say
//       how each field is bound. Prints "RESULT insertSeconds S" for the
//       insert and commit alone, and "RESULT readSeconds S" for the reading
//       of the CSV before them (from main() on), so that the process's time
//       less the reading is SQLite's whole process on rows parsed
//       beforehand: its start, the open, the inserts, the commit, the close
//       and the exit (which also gives the parsed rows' memory back). With ROWS_PER_STATEMENT
//       (default 1) each statement inserts that many rows (the rest one by one): with 16, SQLite's
//       floor for the stand-in.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const products[] = {"Tee \xE6\x9D\xB1\xE4\xBA\xAC",
                                "Z\xC3\xBCrich Geschnetzeltes",
                                "Kaffee Hochland",
                                "Espresso Bohnen 1kg",
                                "Gr\xC3\xBCner Tee",
                                "Earl Grey Blatt",
                                "Rooibos Vanille",
                                "Matcha Pulver"};
const char* const regions[] = {"EU", "US", "LATAM", "APAC"};

void writeC4Row(std::FILE* f, long k) {
    std::fprintf(f, "%ld,%ld.%02ld,%s %ld,%ld\n", k, 10 + k % 990, k % 100, products[k % 8],
                 k % 1000, 1 + k % 30000);
}

void writeC12Row(std::FILE* f, long k) {
    std::fprintf(f, "%ld,%ld,%ld,%ld,%ld,%ld.%02ld,%s,%ld.5,%s %ld,%s,%08ld,Note %ld\n", k, k % 97,
                 3000000000L + k, k % 30000, (k * 7919) % 1000000, 10 + k % 990, k % 100,
                 k % 3 == 0 ? "12.5" : "5", k % 1000, products[k % 8], k % 1000, regions[k % 4],
                 (k * 7919) % 100000000, k % 10000);
}

int makeCsv(const char* shape, long rows, const char* path) {
    const bool c4 = std::strcmp(shape, "c4") == 0;
    if (!c4 && std::strcmp(shape, "c12") != 0) return 2;
    std::FILE* f = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
    if (f == nullptr) return 1;
    std::fputs(c4 ? "ID:int,PRICE:float,NAME,QTY:int\n"
                  : "I1:int,I2:int,I3:int,I4:int,I5:int,F1:float,F2:float,F3:float,T1,T2,T3,T4\n",
               f);
    for (long k = 1; k <= rows; ++k) (c4 ? writeC4Row : writeC12Row)(f, k);
    return std::fclose(f) == 0 ? 0 : 1;
}

std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(
            line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Typed values, ready to bind.
struct Cell {
    char kind;
    long long i;
    double f;
    std::string t;
};

// Binds the cells of one row to the parameters from `first` (1-based) on.
void bindRow(sqlite3_stmt* statement, const Cell* row, size_t columns, int first) {
    for (size_t c = 0; c < columns; ++c) {
        const Cell& cell = row[c];
        const int n = first + static_cast<int>(c);
        if (cell.kind == 'i')
            sqlite3_bind_int64(statement, n, cell.i);
        else if (cell.kind == 'f')
            sqlite3_bind_double(statement, n, cell.f);
        else
            sqlite3_bind_text(statement, n, cell.t.data(), static_cast<int>(cell.t.size()),
                              SQLITE_STATIC);
    }
}

std::chrono::steady_clock::time_point processStart;

int insertRows(const char* dbPath, const char* csvPath, const char* table, size_t perStatement) {
    std::ifstream in(csvPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return 1;
    // Column kinds in the header's order: i integer, f floating point, t text.
    std::string kinds;
    for (const std::string& name : splitLine(line)) {
        const size_t colon = name.rfind(':');
        const std::string suffix = colon == std::string::npos ? "" : name.substr(colon + 1);
        kinds += suffix == "int" ? 'i' : suffix == "float" ? 'f' : 't';
    }
    const size_t columns = kinds.size();
    std::vector<Cell> cells;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitLine(line);
        if (fields.size() != columns) {
            std::fprintf(stderr, "sqlite_loop_bench: a row has %zu fields\n", fields.size());
            return 1;
        }
        for (size_t c = 0; c < columns; ++c) {
            Cell cell{kinds[c], 0, 0, std::string()};
            if (kinds[c] == 'i')
                cell.i = std::strtoll(fields[c].c_str(), nullptr, 10);
            else if (kinds[c] == 'f')
                cell.f = std::strtod(fields[c].c_str(), nullptr);
            else
                cell.t = fields[c];
            cells.push_back(std::move(cell));
        }
    }
    const double readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath, &db) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite_loop_bench: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    auto insertSql = [&](size_t rows) {
        std::string sql = std::string("INSERT INTO \"") + table + "\" VALUES ";
        for (size_t r = 0; r < rows; ++r) {
            sql += r == 0 ? "(" : ", (";
            for (size_t c = 0; c < columns; ++c) sql += c == 0 ? "?" : ", ?";
            sql += ")";
        }
        return sql;
    };
    const size_t rowCount = cells.size() / columns;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* insertMany = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, insertSql(1).c_str(), -1, &insert, nullptr) == SQLITE_OK &&
              (perStatement <= 1 || sqlite3_prepare_v2(db, insertSql(perStatement).c_str(), -1,
                                                       &insertMany, nullptr) == SQLITE_OK);
    size_t r = 0;
    for (; ok && insertMany != nullptr && r + perStatement <= rowCount; r += perStatement) {
        for (size_t k = 0; k < perStatement; ++k)
            bindRow(insertMany, &cells[(r + k) * columns], columns,
                    static_cast<int>(k * columns) + 1);
        ok = sqlite3_step(insertMany) == SQLITE_DONE && sqlite3_reset(insertMany) == SQLITE_OK;
    }
    for (; ok && r < rowCount; ++r) {
        bindRow(insert, &cells[r * columns], columns, 1);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insertMany);
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "sqlite_loop_bench: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) return 1;
    std::printf("RESULT insertRows %zu\nRESULT insertSeconds %.6f\nRESULT readSeconds %.6f\n",
                cells.size() / columns, seconds, readSeconds);
    // The parsed rows are the input, not SQLite's work: the process ends
    // without freeing them one by one.
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    processStart = std::chrono::steady_clock::now();
    if (argc == 5 && std::strcmp(argv[1], "--make-csv") == 0)
        return makeCsv(argv[2], std::atol(argv[3]), argv[4]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--insert") == 0) {
        const long perStatement = argc == 6 ? std::atol(argv[5]) : 1;
        if (perStatement >= 1 && perStatement <= 64)
            return insertRows(argv[2], argv[3], argv[4], static_cast<size_t>(perStatement));
    }
    std::fprintf(stderr,
                 "usage: sqlite_loop_bench --make-csv c4|c12 ROWS FILE | --insert DB CSV TABLE "
                 "[ROWS_PER_STATEMENT, 1 to 64]\n");
    return 2;
}
