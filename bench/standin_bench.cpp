// The stand-in's end-to-end comparison, for two table shapes:
//
//   standin_bench --make-csv SHAPE ROWS FILE
//       SHAPE 4 (ID:int, PRICE:float, NAME, QTY:int) or 12 (five int, three
//       float, four text columns): CSV with a typed header for
//       brevanto-console; the same rows without the header for sqlite3 .import;
//   standin_bench --insert DB CSV TABLE
//       reads the CSV (kinds from the typed header) into memory, then inserts
//       every row through one prepared statement in one transaction. Prints
//       "RESULT insertSeconds S" for the insert and commit alone.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const words[] = {"alpha", "Bravo",       "charlie delta", "Echo-Foxtrot",
                             "golf",  "Hotel India", "juliett",       "K\xC3\xB6ln Lima",
                             "mike",  "November"};

int makeCsv(int shape, long rows, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 1;
    if (shape == 4)
        std::fputs("ID:int,PRICE:float,NAME,QTY:int\n", f);
    else
        std::fputs("I1:int,I2:int,I3:int,I4:int,I5:int,F1:float,F2:float,F3:float,T1,T2,T3,T4\n",
                   f);
    for (long k = 1; k <= rows; ++k) {
        if (shape == 4)
            std::fprintf(f, "%ld,%ld.%02ld,%s %ld,%ld\n", k, 1 + k % 5000, k % 100, words[k % 10],
                         k % 977, k % 97);
        else
            std::fprintf(f, "%ld,%ld,%ld,%ld,%ld,%ld.5,%ld.25,%ld.125,%s,%s %ld,%s,%08ld\n", k,
                         k % 1000, k * 7 % 100000, k % 313, k % 2, k % 10000, k % 777, k % 55,
                         words[k % 10], words[(k / 10) % 10], k % 997, words[(k / 7) % 10],
                         (k * 7919) % 100000000);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

struct Cell {
    char kind;
    long long i;
    double f;
    std::string t;
};

int insertRows(const char* dbPath, const char* csvPath, const char* table) {
    std::ifstream in(csvPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return 1;
    std::string kinds;
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        const std::string name = line.substr(start, comma - start);
        kinds += name.size() > 4 && name.compare(name.size() - 4, 4, ":int") == 0     ? 'i'
                 : name.size() > 6 && name.compare(name.size() - 6, 6, ":float") == 0 ? 'f'
                                                                                      : 't';
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<Cell> cells;
    while (std::getline(in, line)) {
        size_t start = 0;
        for (size_t c = 0; c < kinds.size(); ++c) {
            const size_t comma = line.find(',', start);
            const std::string field = line.substr(start, comma - start);
            Cell cell{kinds[c], 0, 0, std::string()};
            if (kinds[c] == 'i')
                cell.i = std::strtoll(field.c_str(), nullptr, 10);
            else if (kinds[c] == 'f')
                cell.f = std::strtod(field.c_str(), nullptr);
            else
                cell.t = field;
            cells.push_back(std::move(cell));
            start = comma + 1;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath, &db) != SQLITE_OK) {
        std::fprintf(stderr, "standin_bench: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::string sql = std::string("INSERT INTO \"") + table + "\" VALUES (";
    for (size_t c = 0; c < kinds.size(); ++c) sql += c == 0 ? "?" : ", ?";
    sql += ")";
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
    for (size_t r = 0; ok && r < cells.size(); r += kinds.size()) {
        for (size_t c = 0; c < kinds.size(); ++c) {
            const Cell& cell = cells[r + c];
            const int n = static_cast<int>(c) + 1;
            if (cell.kind == 'i')
                sqlite3_bind_int64(insert, n, cell.i);
            else if (cell.kind == 'f')
                sqlite3_bind_double(insert, n, cell.f);
            else
                sqlite3_bind_text(insert, n, cell.t.data(), static_cast<int>(cell.t.size()),
                                  SQLITE_STATIC);
        }
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "standin_bench: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) return 1;
    std::printf("RESULT insertRows %zu\nRESULT insertSeconds %.6f\n", cells.size() / kinds.size(),
                seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--make-csv") == 0)
        return makeCsv(std::atoi(argv[2]) == 12 ? 12 : 4, std::atol(argv[3]), argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "--insert") == 0)
        return insertRows(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: standin_bench --make-csv 4|12 ROWS FILE | --insert DB CSV TABLE\n");
    return 2;
}
