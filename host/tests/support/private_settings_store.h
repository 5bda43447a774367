#pragma once
// A per-user settings store of the test process's own, for tests whose code
// reads the host's store (QSettings "Kelm"/"Brevanto"): a temporary folder on
// POSIX, a private registry key on Windows, so that a test never sees or
// changes the user's settings.
//
// Use from main(): prepare() before QCoreApplication is made (Qt reads the
// environment when it first builds its paths), isInUse() once it exists.
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/tests/support/testkit.h"

class PrivateSettingsStore {
public:
    bool prepare() {
        if (!home.isValid()) {
            std::fprintf(stderr, "no temporary directory for the settings store\n");
            return false;
        }
        // Both the environment and the explicit paths, so neither route leads
        // to the user's real store.
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        privateRegistry = testkit::privateUserRegistry();
        return true;
    }

    bool isInUse() const {
        if (privateRegistry || QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
                                   .fileName()
                                   .startsWith(home.path()))
            return true;
        std::fprintf(stderr, "the settings store is not in the temporary directory\n");
        return false;
    }

private:
    QTemporaryDir home;
    bool privateRegistry = false;
};
