// Test main for the settings tests: the per-user settings store is moved into
// a temporary directory before anything can touch the user's own, and the
// binary doubles as the helper process of the cross-process password test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/tests/support/private_settings_store.h"
#include "platform/program_start.h"
#include "writer/password_scrambler.h"
#include "writer/tests/settings_test_support.h"

namespace {

// Prints, one per line: the base64 of a first record, lastSaveMillis after
// it, the base64 of a second record of the same password.
int makePasswordRecords(const char* password) {
    const QString text = QString::fromUtf8(password);
    const QByteArray first = scramblePassword(text);
    const int32_t millisAfterFirst = lastSaveMillis;
    const QByteArray second = scramblePassword(text);
    std::printf("%s\n%d\n%s\n", first.toBase64().constData(), millisAfterFirst,
                second.toBase64().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The password may hold any character: read as UTF-8 on every platform.
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    if (arguments.size() == 2 && arguments[0] == settings_test::makeRecordsArgument)
        return makePasswordRecords(arguments[1].c_str());

    PrivateSettingsStore settingsStore;
    if (!settingsStore.prepare()) return 1;
    QCoreApplication app(argc, argv);
    if (!settingsStore.isInUse()) return 1;

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
