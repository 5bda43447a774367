// The console's CSV stage on its own: a CSV file read into host rows
// (CsvRowReader) and host rows written back as CSV (CsvRowSink), beside a
// baseline that only finds the line ends of the same bytes (memchr), run in
// the same process; the result is the ratio. Heap allocations per row are
// counted over the steady state. The same rows as a spreadsheet exports them
// (';', decimal commas, \N for a missing value) show what the dialect costs.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <cstring>

#include "bench/heap_counter.h"
#include "console/csv/csv_row_reader.h"
#include "console/csv/csv_row_sink.h"
#include "host/one_row.h"

namespace {

QByteArray makeCsv(int rows) {
    QByteArray csv = "ID:int,REGION,PRODUCT,QTY:int,PRICE:float,NOTE\n";
    for (int i = 0; i < rows; ++i)
        csv += QByteArray::number(i) + ",EU,\"Zürich, Geschnetzeltes " +
               QByteArray::number(i % 97) + "\"," + QByteArray::number(i % 500) +
               ",12.5,plain text of some length\n";
    return csv;
}

const QByteArray& csvBytes() {
    static const QByteArray csv = makeCsv(200000);
    return csv;
}

QByteArray makeSpreadsheetCsv(int rows) {
    QByteArray csv = "ID:int;REGION;PRODUCT;QTY:int;PRICE:float;NOTE\r\n";
    for (int i = 0; i < rows; ++i)
        csv += QByteArray::number(i) + ";EU;\"Zürich; Geschnetzeltes " +
               QByteArray::number(i % 97) + "\";" + QByteArray::number(i % 500) + ";12,5;" +
               (i % 7 == 0 ? QByteArray("\\N") : QByteArray("plain text of some length")) + "\r\n";
    return csv;
}

CsvDialect spreadsheetDialect() {
    CsvDialect dialect;
    dialect.separator = ';';
    dialect.separatorGiven = true;
    dialect.decimalComma = true;
    dialect.nullText = "\\N";
    return dialect;
}

void openOn(CsvRowReader& reader, const QByteArray& csv) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(csv);
    buffer->open(QIODevice::ReadOnly);
    QString error;
    reader.open(std::move(buffer), QStringLiteral("bench.csv"), &error);
}

// Reads the first record of `csv` into a host row; the reader's status.
CsvRowReader::Status readFirstRecord(const QByteArray& csv) {
    CsvRowReader reader;
    openOn(reader, csv);
    OneRow row;
    reader.setUpRow(row);
    return reader.readRow(row);
}

void BM_BaselineFindLineEnds(benchmark::State& state) {
    const QByteArray& csv = csvBytes();
    int64_t lines = 0;
    for (auto _ : state) {
        const char* p = csv.constData();
        const char* end = p + csv.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++p;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * csv.size());
    state.SetItemsProcessed(state.iterations() * 200000);
}

void readIntoHostRows(benchmark::State& state, const QByteArray& csv, const CsvDialect& dialect) {
    int64_t rows = 0;
    int64_t steadyRows = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        CsvRowReader reader(dialect);
        openOn(reader, csv);
        OneRow row;
        reader.setUpRow(row);
        // The first rows size the buffers; the rest is the steady state.
        for (int k = 0; k < 1000 && reader.readRow(row) == CsvRowReader::Status::row; ++k) ++rows;
        const int64_t steadyFrom = rows;
        const uint64_t before = bench::heapCounts().allocations;
        bench::countHeapOnThisThread(true);
        while (reader.readRow(row) == CsvRowReader::Status::row) ++rows;
        bench::countHeapOnThisThread(false);
        allocations += static_cast<int64_t>(bench::heapCounts().allocations - before);
        steadyRows += rows - steadyFrom;
    }
    state.SetBytesProcessed(state.iterations() * csv.size());
    state.SetItemsProcessed(rows);
    state.counters["allocs_per_row"] =
        static_cast<double>(allocations) / static_cast<double>(steadyRows > 0 ? steadyRows : 1);
}

void BM_ReadCsvIntoHostRows(benchmark::State& state) {
    readIntoHostRows(state, csvBytes(), CsvDialect());
}

void BM_ReadSpreadsheetCsvIntoHostRows(benchmark::State& state) {
    static const QByteArray csv = makeSpreadsheetCsv(200000);
    readIntoHostRows(state, csv, spreadsheetDialect());
}

void BM_WriteHostRowsAsCsv(benchmark::State& state) {
    const QByteArray& csv = csvBytes();
    // Rows read once, then written again and again.
    CsvRowReader reader;
    openOn(reader, csv);
    OneRow row;
    reader.setUpRow(row);
    reader.readRow(row);
    int64_t rows = 0;
    int64_t bytes = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        QByteArray out;
        out.reserve(csv.size() + csv.size() / 4);
        CsvRowSink sink;
        auto device = std::make_unique<QBuffer>(&out);
        device->open(QIODevice::WriteOnly);
        sink.open(std::move(device), QStringLiteral("out.csv"));
        for (int k = 0; k < 1000; ++k) {
            sink.rowReady(row);
            sink.writePending();
        }
        const uint64_t before = bench::heapCounts().allocations;
        bench::countHeapOnThisThread(true);
        for (int k = 1000; k < 200000; ++k) {
            sink.rowReady(row);
            sink.writePending();
        }
        bench::countHeapOnThisThread(false);
        allocations += static_cast<int64_t>(bench::heapCounts().allocations - before);
        sink.close(nullptr);
        rows += 200000;
        bytes += out.size();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(rows);
    // The output device (a growing byte array here) is not the sink's own.
    state.counters["allocs_per_row"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * 199000);
}

// One record whose text field is `state.range(0)` bytes long: the time per
// byte stays the same as the field grows.
void BM_ReadOneLongField(benchmark::State& state) {
    const QByteArray csv = "A,B:int\n" + QByteArray(state.range(0), 'x') + ",1\n";
    for (auto _ : state) benchmark::DoNotOptimize(readFirstRecord(csv));
    state.SetBytesProcessed(state.iterations() * csv.size());
}

// One record of `state.range(0)` bytes of one-letter fields, far more than
// the header names: refused, in time linear in its length.
void BM_RefuseOneWideRecord(benchmark::State& state) {
    QByteArray record;
    record.reserve(state.range(0) + 2);
    while (record.size() < state.range(0)) record += "x,";
    const QByteArray csv = "A,B\n" + record + "x\n";
    for (auto _ : state) benchmark::DoNotOptimize(readFirstRecord(csv));
    state.SetBytesProcessed(state.iterations() * csv.size());
}

BENCHMARK(BM_BaselineFindLineEnds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsvIntoHostRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSpreadsheetCsvIntoHostRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHostRowsAsCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneLongField)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Arg(1 << 26)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOneWideRecord)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Arg(1 << 26)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
