#pragma once
// An open, read-only device over bytes held in memory, for tests that feed
// the CSV reader without a file.
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <memory>

inline std::unique_ptr<QIODevice> bytesDevice(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
