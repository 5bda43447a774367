/*
 * Writes rejected rows as quoted CSV lines through the device that openOutputFile chooses. The
 * calls go open, add for each row, then close; the first failed add is remembered, so later adds
 * repeat its reason and close does not commit.
 */
#include "console/csv/rejects_file.h"

#include "console/csv/replacement_file_device.h"

namespace {

// Quotes are doubled and all else is kept, so a"b becomes "a""b" and line breaks stay inside the
// field.
void appendQuoted(std::string& line, const std::string& text) {
    line += '"';
    for (const char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

}  // namespace

RejectsFile::RejectsFile() = default;

// Defined here because the header only declares QIODevice, and deleting the device needs the whole
// type.
RejectsFile::~RejectsFile() = default;

bool RejectsFile::open(const QString& filePath, QString* error) {
    path = filePath;
    QString why;
    device = openOutputFile(path, &replacing, &why);
    if (!device) {
        *error = path + QStringLiteral(": cannot open for writing: ") + why;
        return false;
    }
    const char header[] = "line:int,reason,record\n";
    device->write(header, sizeof header - 1);
    return true;
}

bool RejectsFile::add(int64_t line, const QString& reason, const std::string& record,
                      QString* error) {
    if (failed) {
        *error = failure;
        return false;
    }
    bool written = false;
    try {
        // The line is put together before anything is written, so running out of memory on the way
        // leaves no partial line.
        std::string text = std::to_string(line);
        text += ',';
        appendQuoted(text, reason.toStdString());
        text += ',';
        appendQuoted(text, record);
        text += '\n';
        written = device->write(text.data(), static_cast<qint64>(text.size())) ==
                  static_cast<qint64>(text.size());
        if (!written) failure = path + QStringLiteral(": cannot write: ") + device->errorString();
    } catch (const std::bad_alloc&) {
        // A record of hundreds of megabytes, copied once more to be quoted.
        failure = path + QStringLiteral(
                             ": cannot write: out of memory: the record of line %1 "
                             "does not fit")
                             .arg(line);
    }
    if (!written) {
        failed = true;
        *error = failure;
        return false;
    }
    return true;
}

bool RejectsFile::close(QString* error) {
    if (!device) return true;
    // A device that replaces no file has nothing to commit and counts as done.
    const bool committed = !failed && (replacing == nullptr || replacing->commit());
    if (!committed && !failed)
        failure = path + QStringLiteral(": cannot write: ") + device->errorString();
    // It points into the device, so it is cleared before the device goes.
    replacing = nullptr;
    device.reset();
    if (!committed) *error = failure;
    return committed;
}
