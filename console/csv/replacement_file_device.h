#pragma once
// An output device whose file replaces the one at its path only when
// commit() is called, whole (platform::ReplacementFile); closed or destroyed
// without commit() it leaves the path as it was. Writes are buffered.
#include <QIODevice>
#include <QString>
#include <memory>
#include <string>

#include "platform/files.h"

class ReplacementFileDevice : public QIODevice {
public:
    ReplacementFileDevice() = default;
    ~ReplacementFileDevice() override;

    // Opens for writing; false with the reason in errorString().
    bool create(const QString& path);
    // Writes what is buffered and puts the file at the path.
    bool commit();
    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool flushBuffer();

    platform::ReplacementFile file;
    std::string buffer;
};

// An output file opened for writing: a ReplacementFileDevice (also put in
// *replacing, for commit), or, where the path names a device or a pipe
// (/dev/null, /dev/stdout), a plain file that takes the bytes as they come
// (*replacing null). Null with the reason when it cannot be opened.
std::unique_ptr<QIODevice> openOutputFile(const QString& path, ReplacementFileDevice** replacing,
                                          QString* error);
