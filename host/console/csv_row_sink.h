#pragma once
// The console's output pin: writes each row the action emits as a line of
// CSV, every value as text.
//
// The header line gives each column with the suffix of its type (":int",
// ":float"; a text column whose name itself ends in a suffix gets ":text"), so
// the file reads back with the same types. A missing value is an empty field,
// the empty text "". Nothing is written before the first row comes out.
//
// rowReady only notes the row's cell pointers: a status cell may point to one
// integer that the action sets after emitting the row, and is final when the
// run function returns. The host loop calls writePending() then, before the
// next call, while the cells are still valid.
#include <QIODevice>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "host/one_row.h"
#include "host/row_pins.h"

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
    // Flushes and closes; false (with the reason) when something could not be written.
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
    bool writeFailed = false;
    QString error;
};
