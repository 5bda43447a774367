#include "console/csv/replacement_file_device.h"

#include <QFile>

#include "platform/files.h"

namespace {
constexpr size_t bufferLimit = 256 * 1024;
}

ReplacementFileDevice::~ReplacementFileDevice() { close(); }

bool ReplacementFileDevice::create(const QString& path) {
    std::string why;
    if (!file.create(path.toStdString(), &why)) {
        setErrorString(QString::fromStdString(why));
        return false;
    }
    buffer.reserve(bufferLimit);
    return open(QIODevice::WriteOnly);
}

qint64 ReplacementFileDevice::writeData(const char* data, qint64 size) {
    if (!file.isOpen()) return -1;
    buffer.append(data, static_cast<size_t>(size));
    if (buffer.size() >= bufferLimit && !flushBuffer()) return -1;
    return size;
}

bool ReplacementFileDevice::flushBuffer() {
    std::string why;
    const bool written = file.write(buffer.data(), buffer.size(), &why);
    buffer.clear();
    if (!written) setErrorString(QString::fromStdString(why));
    return written;
}

bool ReplacementFileDevice::commit() {
    if (!flushBuffer()) return false;
    std::string why;
    if (!file.commit(&why)) {
        setErrorString(QString::fromStdString(why));
        return false;
    }
    return true;
}

void ReplacementFileDevice::close() {
    file.close();
    buffer.clear();
    QIODevice::close();
}

namespace {

// Takes every byte and keeps none: what Windows' NUL device does, without
// opening it.
class DiscardingDevice : public QIODevice {
public:
    DiscardingDevice() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

}  // namespace

std::unique_ptr<QIODevice> openOutputFile(const QString& path, ReplacementFileDevice** replacing,
                                          QString* error) {
    // "--output NUL" is how Windows users say "throw it away"; the other
    // device names (CON, PRN, ...) take no file, and ReplacementFile says so.
    const std::string device = platform::reservedDeviceName(path.toStdString());
    if (device == "NUL") {
        *replacing = nullptr;
        return std::make_unique<DiscardingDevice>();
    }
    *replacing = nullptr;
    const int descriptor = platform::ownDescriptorNamedBy(path.toStdString());
    if (descriptor >= 0) {
        // Opened again by its name, the file would get a position of its own
        // and overwrite what the other writers of the descriptor wrote (the
        // log, under "> file 2>&1").
        auto file = std::make_unique<QFile>();
        if (!file->open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            *error = file->errorString();
            return nullptr;
        }
        return file;
    }
    if (device.empty() && platform::isStreamTarget(path.toStdString())) {
        // Replacing a device with a file would be wrong.
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly)) {
            *error = file->errorString();
            return nullptr;
        }
        return file;
    }
    auto file = std::make_unique<ReplacementFileDevice>();
    if (!file->create(path)) {
        *error = file->errorString();
        return nullptr;
    }
    *replacing = file.get();
    return file;
}
