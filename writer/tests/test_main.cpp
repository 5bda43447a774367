// Writer tests need a Qt application (process objects, application directory)
// and a settings store of their own. Any warning Qt prints during a test (a
// process object used from the wrong thread, say) fails that test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tests/support/testkit.h"

namespace {

std::mutex qtMessagesMutex;
std::vector<std::string> qtMessages;

void collectQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::lock_guard<std::mutex> lock(qtMessagesMutex);
    qtMessages.push_back(text.toStdString());
}

class QtWarningsFailTests : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(qtMessagesMutex);
        for (const std::string& m : qtMessages) ADD_FAILURE() << "Qt said: " << m;
        qtMessages.clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());
    // Windows keeps the store in the registry, which no folder moves.
    testkit::privateUserRegistry();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(collectQtMessage);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QtWarningsFailTests);
    return RUN_ALL_TESTS();
}
