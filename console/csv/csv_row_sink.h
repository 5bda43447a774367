#pragma once
// The console's output pin: writes each row the action emits as a line of
// CSV, every value as text.
//
// The header line gives each column with the suffix of its type (":int",
// ":float"; a text column whose name holds a colon gets ":text"), so the file
// reads back with the same types. A missing value is an empty field, the
// empty text "". Nothing is written before the first row comes out, unless
// setHeaderWithoutRows gave the header for a run without rows.
//
// A file path is written to a file of its own that replaces the one at the
// path when close() succeeds; until then, and when the process is killed,
// an earlier file at the path stays as it was.
//
// Lifetime: unlike what RowSink allows, rowReady copies nothing. It keeps
// the row's cell pointers, because a status cell may point to one integer
// that the action sets after emitting the row and is final only when the run
// function returns. The cells must therefore stay valid until writePending(),
// which the host loop calls after each run-function call, before the input
// pin hands out the row after next (CsvRowSource keeps two rows).
#include <QIODevice>
#include <QString>
#include <QStringEncoder>
#include <memory>
#include <string>
#include <vector>

#include "host/one_row.h"
#include "host/row_pins.h"

class ReplacementFileDevice;

class CsvRowSink : public RowSink {
public:
    CsvRowSink();
    ~CsvRowSink() override;
    CsvRowSink(const CsvRowSink&) = delete;
    CsvRowSink& operator=(const CsvRowSink&) = delete;

    // "-" is standard output.
    bool open(const QString& path, QString* error);
    // Writes to an opened device instead, taking ownership of it.
    void open(std::unique_ptr<QIODevice> device, const QString& name);
    // The columns of the header to write when no row comes out at all.
    void setHeaderWithoutRows(const OneRow& columns);
    // Flushes, closes and (for a file path) puts the file in place; false
    // (with the reason) when something could not be written.
    bool close(QString* error);

    void rowReady(const OneRow& row) override;
    void writePending();
    bool failed() const { return writeFailed; }
    const QString& errorText() const { return error; }

private:
    void writeHeader();
    void appendField(const QString& text);
    void flushLine();

    std::unique_ptr<QIODevice> device;
    QString name;
    OneRow schema;  // names and types of the rows; its cell pointers are borrowed per row
    bool schemaSet = false;
    bool headerPending = false;
    std::vector<char*> pendingCells;
    std::vector<int> pendingCounts;
    std::string line;
    QString buffer;
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    bool writeFailed = false;
    QString error;
    ReplacementFileDevice* replacement = nullptr;  // the device, when it is one
    OneRow fallbackSchema;
    bool hasFallbackSchema = false;
};
