/*
 * Turns emitted rows into CSV lines in two steps: rowReady queues cell pointers, and writePending
 * later lends them to `schema`, builds each line in the reused `line` string and hands it to the
 * device. The first row fixes the schema and arms the header, which goes out ahead of that row's
 * line. A write failure sticks: later rows and lines are dropped and the first error text is kept.
 * close() drains the queue before it commits or flushes.
 */
#include "console/csv/csv_row_sink.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>

#include "console/csv/replacement_file_device.h"

namespace {

// The reader takes what follows a name's last colon for its type.
bool needsTextSuffix(const QString& name) { return name.contains(QLatin1Char(':')); }

// One pass, straight into the line; a lone surrogate, which has no UTF-8
// form, becomes U+FFFD.
void appendUtf8(std::string& out, const QString& text, QStringEncoder& encoder) {
    // requiredSpace is an upper bound, so the string grows to the worst case and is then cut back
    // to where the encoder stopped.
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace

CsvRowSink::CsvRowSink() = default;

// A failure in this close has nowhere to go; a caller that needs the outcome calls close() first.
CsvRowSink::~CsvRowSink() { close(nullptr); }

bool CsvRowSink::open(const QString& path, QString* errorText) {
    std::unique_ptr<QIODevice> device;
    QString why;
    if (path == QLatin1String("-")) {
        auto file = std::make_unique<QFile>();
        if (file->open(stdout, QIODevice::WriteOnly))
            device = std::move(file);
        else
            why = file->errorString();
    } else {
        device = openOutputFile(path, &replacement, &why);
    }
    if (!device) {
        if (errorText) *errorText = path + QStringLiteral(": cannot open for writing: ") + why;
        return false;
    }
    open(std::move(device), path == QLatin1String("-") ? QStringLiteral("standard output") : path);
    return true;
}

void CsvRowSink::setHeaderWithoutRows(const OneRow& columns) {
    fallbackSchema.copyFrom(columns);
    hasFallbackSchema = true;
}

void CsvRowSink::open(std::unique_ptr<QIODevice> output, const QString& outputName) {
    device = std::move(output);
    name = outputName;
}

bool CsvRowSink::close(QString* errorText) {
    if (device) {
        writePending();
        if (!schemaSet && hasFallbackSchema && !writeFailed) {
            schema.copyFrom(fallbackSchema);
            schemaSet = true;
            writeHeader();
        }
        if (replacement != nullptr) {
            if (!writeFailed && !replacement->commit()) {
                writeFailed = true;
                error = name + QStringLiteral(": cannot write: ") + replacement->errorString();
            }
            // `replacement` points at the object `device` owns, so it is cleared before the reset
            // below destroys that object.
            replacement = nullptr;
        } else if (auto* file = qobject_cast<QFileDevice*>(device.get())) {
            // QFileDevice::close() returns nothing, so buffered bytes are flushed here, where a
            // failure can still be reported.
            if (!file->flush() && !writeFailed) {
                writeFailed = true;
                error = name + QStringLiteral(": cannot write: ") + file->errorString();
            }
        }
        device->close();
        device.reset();
    }
    if (errorText) *errorText = error;
    return !writeFailed;
}

void CsvRowSink::rowReady(const OneRow& row) {
    if (!device || writeFailed) return;
    if (!schemaSet) {
        schema.copyFrom(row);
        schemaSet = true;
        headerPending = true;
    } else if (row.nCol != schema.nCol) {
        // Queued rows must be written with the schema they were queued under, before the new one
        // replaces it.
        writePending();
        schema.copyFrom(row);
    }
    // Cells of the queued rows lie end to end; the counts let writePending find each row's start,
    // 0 and 3 for two rows of three cells.
    pendingCells.insert(pendingCells.end(), row.cols, row.cols + row.nCol);
    pendingCounts.push_back(row.nCol);
}

void CsvRowSink::writeHeader() {
    line.clear();
    for (int i = 0; i < schema.nCol; ++i) {
        if (i > 0) line += ',';
        QString text = schema.getColName(i);
        switch (schema.getMetaType(i).type) {
            case MetaInfo::Integer:
                text += QLatin1String(":int");
                break;
            case MetaInfo::Float:
                text += QLatin1String(":float");
                break;
            default:
                // A text column named "a:int" becomes "a:int:text", or it would read back as an
                // integer column "a".
                if (needsTextSuffix(text)) text += QLatin1String(":text");
                break;
        }
        appendField(text);
    }
    flushLine();
    headerPending = false;
}

void CsvRowSink::appendField(const QString& text) {
    const size_t start = line.size();
    appendUtf8(line, text, encoder);
    // The empty text is quoted to differ from a missing value, for which writePending does not
    // call this method. Scanning bytes works because UTF-8 uses none below 0x80 inside a
    // multi-byte character.
    bool quote = text.isEmpty();
    for (size_t k = start; k < line.size() && !quote; ++k) {
        const char c = line[k];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) return;
    // Quoted in place, from the back, so that the line's storage is reused.
    const size_t end = line.size();
    const size_t quotes = static_cast<size_t>(
        std::count(line.begin() + static_cast<ptrdiff_t>(start), line.end(), '"'));
    // Room for one more byte per inner quote and for the two outer ones: a"b grows from 3 bytes to
    // 6 and becomes "a""b". The write position stays ahead of the read position, so no unread byte
    // is overwritten.
    line.resize(end + quotes + 2);
    size_t to = line.size();
    line[--to] = '"';
    for (size_t from = end; from > start;) {
        const char c = line[--from];
        line[--to] = c;
        if (c == '"') line[--to] = '"';
    }
    line[--to] = '"';
}

void CsvRowSink::flushLine() {
    line += '\n';
    if (writeFailed) return;
    // A short write counts as a failure too.
    if (device->write(line.data(), static_cast<qint64>(line.size())) !=
        static_cast<qint64>(line.size())) {
        writeFailed = true;
        error = name + QStringLiteral(": cannot write: ") + device->errorString();
    }
}

void CsvRowSink::writePending() {
    if (!device) return;
    size_t offset = 0;
    for (const int count : pendingCounts) {
        if (headerPending) writeHeader();
        char** cells = schema.getAllColForWrite();
        const int n = count < schema.nCol ? count : schema.nCol;
        for (int i = 0; i < n; ++i) cells[i] = pendingCells[offset + static_cast<size_t>(i)];
        line.clear();
        for (int i = 0; i < n; ++i) {
            if (i > 0) line += ',';
            if (!schema.isMissing(i)) appendField(schema.col(i, buffer));
        }
        flushLine();
        offset += static_cast<size_t>(count);
    }
    pendingCells.clear();
    pendingCounts.clear();
}
