// The record encoding hot paths, each beside its baseline in the same run:
// parseDecimalText against strtod and std::from_chars on the same texts, and
// whole records encoded field by field against a plain memcpy of the same
// record bytes. The summary at the end prints the ratios.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "encoding/decimal_parser.h"
#include "encoding/encoder_state.h"
#include "encoding/field_encoders.h"

namespace {

// ---- Decimal texts ----------------------------------------------------------

struct DecimalTexts {
    std::vector<std::string> narrow;   // NUL-terminated for strtod
    std::vector<std::u16string> wide;  // what a text cell holds
};

const DecimalTexts& decimalTexts() {
    static const DecimalTexts texts = [] {
        DecimalTexts t;
        std::mt19937_64 random(7);
        std::uniform_int_distribution<int> digits(1, 12);
        std::uniform_int_distribution<int> digit(0, 9);
        std::uniform_int_distribution<int> shape(0, 3);
        for (int k = 0; k < 1024; ++k) {
            std::string text;
            const int count = digits(random);
            for (int d = 0; d < count; ++d) text += static_cast<char>('0' + digit(random));
            switch (shape(random)) {
                case 0:
                    break;  // integer
                case 1:
                    text.insert(text.size() / 2, ".");
                    break;  // fraction
                case 2:
                    text = "-" + text.substr(0, 1) + "." + text.substr(1);
                    break;
                default:
                    text += "e-" + std::to_string(digit(random));
                    break;
            }
            t.narrow.push_back(text);
            t.wide.emplace_back(text.begin(), text.end());
        }
        return t;
    }();
    return texts;
}

void BM_ParseDecimalText(benchmark::State& state) {
    const DecimalTexts& texts = decimalTexts();
    for (auto _ : state) {
        for (const std::u16string& text : texts.wide) {
            char ok = 0;
            benchmark::DoNotOptimize(
                parseDecimalText(text.data(), &ok, static_cast<int32_t>(text.size())));
            benchmark::DoNotOptimize(ok);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.wide.size()));
}
BENCHMARK(BM_ParseDecimalText);

void BM_Strtod(benchmark::State& state) {
    const DecimalTexts& texts = decimalTexts();
    for (auto _ : state) {
        for (const std::string& text : texts.narrow) {
            char* end = nullptr;
            benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.narrow.size()));
}
BENCHMARK(BM_Strtod);

void BM_FromChars(benchmark::State& state) {
    const DecimalTexts& texts = decimalTexts();
    for (auto _ : state) {
        for (const std::string& text : texts.narrow) {
            double value = 0;
            benchmark::DoNotOptimize(
                std::from_chars(text.data(), text.data() + text.size(), value).ptr);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.narrow.size()));
}
BENCHMARK(BM_FromChars);

// ---- Records ------------------------------------------------------------------

std::vector<char> textCell(const std::u16string& text) {
    std::vector<char> cell;
    uint32_t value = static_cast<uint32_t>(text.size() + 1);
    for (int k = 0; k < 4; ++k) {
        const bool last = k == 3 || (value >> 7) == 0;
        cell.push_back(static_cast<char>((value & 0x7F) | (last ? 0x80 : 0)));
        value >>= 7;
        if (last) break;
    }
    for (char16_t unit : text) {
        cell.push_back(static_cast<char>(unit & 0xFF));
        cell.push_back(static_cast<char>(unit >> 8));
    }
    return cell;
}

std::vector<char> intCell(uint32_t value) {
    std::vector<char> cell(4);
    std::memcpy(cell.data(), &value, 4);
    return cell;
}

std::vector<char> floatCell(double value) {
    std::vector<char> cell(8);
    std::memcpy(cell.data(), &value, 8);
    return cell;
}

struct Column {
    FieldEncoder encoder;
    int32_t fieldBytes;
    int32_t charWidth;
    std::vector<char> cell;
};

class BenchWriter final : public EncoderState {
public:
    explicit BenchWriter(const std::vector<Column>& columns) {
        indicatorBytes = static_cast<int32_t>((columns.size() + 7) / 8);
        rowSize = indicatorBytes;
        for (const Column& column : columns) {
            encoders.push_back(column.encoder);
            cells.push_back(column.cell.data());
            charWidths.push_back(column.charWidth);
            rowSize += column.fieldBytes;
        }
        slot.assign(static_cast<size_t>(rowSize), 0);
    }
    std::string encoderColumnName(int32_t) const override { return "C"; }
    void logEncoderWarning(const std::string&) override {}

    // What the record writer does per row, minus the ring.
    bool writeRecord() {
        indicatorStart = slot.data();
        std::memset(indicatorStart, 0, static_cast<size_t>(indicatorBytes));
        slotCursor = indicatorStart + indicatorBytes;
        rowStatus = 0;
        for (size_t i = 0; i < encoders.size(); ++i) {
            if (encoders[i](this, static_cast<int32_t>(i), cells[i])) return true;
        }
        return false;
    }

    std::vector<FieldEncoder> encoders;
    std::vector<const char*> cells;
    std::vector<uint8_t> slot;
    int32_t indicatorBytes = 0;
    int32_t rowSize = 0;
};

std::vector<Column> narrowRow() {
    return {{encodeIntegerFromInt, 4, 0, intCell(123456)},
            {encodeBigIntFromInt, 8, 0, intCell(4000000000u)},
            {encodeFloatFromDouble, 8, 0, floatCell(3.25)},
            {encodeSmallIntFromInt, 2, 0, intCell(300)},
            {encodeFloatFromInt, 8, 0, intCell(77)}};
}

// BIGINT, FLOAT, CHAR(1000): an integer column without definition, a
// floating-point column and a text column at the default width.
std::vector<Column> mixedRow() {
    return {{encodeBigIntFromInt, 8, 0, intCell(987654321)},
            {encodeFloatFromDouble, 8, 0, floatCell(-12.5)},
            {encodeCharFromText, 1000, 1000, textCell(u"Customer name 000123")}};
}

std::vector<Column> textRow() {
    return {{encodeCharFromText, 40, 40, textCell(u"Mueller-L\u00FCdenscheidt GmbH & Co. KG")},
            {encodeCharFromText, 60, 60, textCell(u"Hauptstra\u00DFe 12, Hinterhaus links")},
            {encodeCharFromText, 10, 10, textCell(u"58507")},
            {encodeCharFromText, 30, 30, textCell(u"L\u00FCdenscheid")},
            {encodeNumberCharFromText, 16, 16, textCell(u"02351 123456")},
            {encodeCharFromText, 80, 80, textCell(u"info@example.com; sales@example.com")},
            {encodeFloatFromText, 8, 0, textCell(u"1234.56")},
            {encodeCharFromText, 100, 100,
             textCell(u"Delivery only on weekdays between 8 and 16 o'clock \U0001F69A")}};
}

void encodeRecords(benchmark::State& state, const std::vector<Column>& columns) {
    BenchWriter writer(columns);
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.writeRecord());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["recordBytes"] = writer.rowSize;
}

// The same record bytes, produced once, copied per row: the floor that any
// encoding writing into the slot sits on.
void copyRecords(benchmark::State& state, const std::vector<Column>& columns) {
    BenchWriter writer(columns);
    writer.writeRecord();
    const std::vector<uint8_t> record = writer.slot;
    std::vector<uint8_t> slot(record.size());
    for (auto _ : state) {
        std::memcpy(slot.data(), record.data(), record.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["recordBytes"] = static_cast<double>(record.size());
}

void BM_EncodeNarrowRow(benchmark::State& state) { encodeRecords(state, narrowRow()); }
void BM_MemcpyNarrowRow(benchmark::State& state) { copyRecords(state, narrowRow()); }
void BM_EncodeMixedRow(benchmark::State& state) { encodeRecords(state, mixedRow()); }
void BM_MemcpyMixedRow(benchmark::State& state) { copyRecords(state, mixedRow()); }
void BM_EncodeTextRow(benchmark::State& state) { encodeRecords(state, textRow()); }
void BM_MemcpyTextRow(benchmark::State& state) { copyRecords(state, textRow()); }
BENCHMARK(BM_EncodeNarrowRow);
BENCHMARK(BM_MemcpyNarrowRow);
BENCHMARK(BM_EncodeMixedRow);
BENCHMARK(BM_MemcpyMixedRow);
BENCHMARK(BM_EncodeTextRow);
BENCHMARK(BM_MemcpyTextRow);

// ---- Summary -----------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                secondsPerIteration[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* what, const char* subject, const char* baseline) const {
        const auto s = secondsPerIteration.find(subject);
        const auto b = secondsPerIteration.find(baseline);
        if (s == secondsPerIteration.end() || b == secondsPerIteration.end() || s->second <= 0)
            return;
        std::printf("  %-44s %8.2f\n", what, b->second / s->second);
    }

private:
    std::map<std::string, double> secondsPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed ratios (above 1: the first is faster)\n");
    reporter.printRatio("parseDecimalText vs strtod", "BM_ParseDecimalText", "BM_Strtod");
    reporter.printRatio("parseDecimalText vs std::from_chars", "BM_ParseDecimalText",
                        "BM_FromChars");
    reporter.printRatio("narrow numeric row: encoders vs memcpy", "BM_EncodeNarrowRow",
                        "BM_MemcpyNarrowRow");
    reporter.printRatio("mixed row: encoders vs memcpy", "BM_EncodeMixedRow", "BM_MemcpyMixedRow");
    reporter.printRatio("text-heavy row: encoders vs memcpy", "BM_EncodeTextRow",
                        "BM_MemcpyTextRow");
    benchmark::Shutdown();
    return 0;
}
