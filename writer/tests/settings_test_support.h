#pragma once
// Shared by the settings test files and their main.
#include <QSettings>
#include <QString>

namespace settings_test {

// Runs the test binary as the helper that makes password records.
constexpr const char* makeRecordsArgument = "--make-password-records";

// The per-user value of fastLoadPath (in the test's temporary store).
inline void setStoredFastLoadPath(const QString& path) {
    QSettings store(QStringLiteral("Kelm"), QStringLiteral("Brevanto"));
    if (path.isNull())
        store.remove(QStringLiteral("fastLoadPath"));
    else
        store.setValue(QStringLiteral("fastLoadPath"), path);
    store.sync();
}

}  // namespace settings_test
