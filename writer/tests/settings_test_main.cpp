// Test main for the settings tests: the per-user settings store is moved into
// a temporary directory before anything can touch the user's own, and the
// binary doubles as the helper process of the cross-process password test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program_start.h"
#include "platform/tests/support/testkit.h"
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

    QTemporaryDir settingsHome;
    if (!settingsHome.isValid()) {
        std::fprintf(stderr, "no temporary directory for the settings store\n");
        return 1;
    }
    // Both the environment (read by Qt when it first builds its paths) and the
    // explicit paths, so neither route leads to the user's real store.
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome.path());
    const bool privateRegistry = testkit::privateUserRegistry();
    QCoreApplication app(argc, argv);
    if (!privateRegistry && !QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
                                 .fileName()
                                 .startsWith(settingsHome.path())) {
        std::fprintf(stderr, "the settings store is not in the temporary directory\n");
        return 1;
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
