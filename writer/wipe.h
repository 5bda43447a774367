#pragma once
// Overwrites memory that held a secret before it is let go, in a way the
// compiler may not leave out as a dead store.
#include <QByteArray>
#include <QString>
#include <cstddef>

inline void wipeBytes(void* bytes, size_t count) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    while (count-- > 0) *p++ = 0;
}

// In place, also when the data is shared: every holder of it is meant.
inline void wipeShared(const QByteArray& bytes) {
    wipeBytes(const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

inline void wipeShared(const QString& text) {
    wipeBytes(const_cast<QChar*>(text.constData()),
              static_cast<size_t>(text.size()) * sizeof(QChar));
}
