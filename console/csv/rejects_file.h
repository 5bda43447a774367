#pragma once
// The --rejects file: each CSV row that could not become a host row, as a
// CSV line of three columns: its line in the input, the reason, and the row
// itself as CSV text (bytes as the input has them), so that it can be fixed
// and loaded again. Replaced whole when the run ends, as the output is.
#include <QString>
#include <memory>
#include <string>

class QIODevice;
class ReplacementFileDevice;

class RejectsFile {
public:
    RejectsFile();
    ~RejectsFile();
    RejectsFile(const RejectsFile&) = delete;
    RejectsFile& operator=(const RejectsFile&) = delete;

    bool open(const QString& path, QString* error);
    bool isOpen() const { return device != nullptr; }
    bool add(int64_t line, const QString& reason, const std::string& record, QString* error);
    // Puts the file in place; false with the reason.
    bool close(QString* error);

private:
    std::unique_ptr<QIODevice> device;
    ReplacementFileDevice* replacing = nullptr;  // the device, when it is one
    QString path;
    bool failed = false;
    QString failure;
};
