// The module as the host's loader sees it: only the two C entry points, the
// object behind them and its interface.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <QSettings>
#include <QTextStream>
#include <cstring>
#include <memory>
#include <string>

#include "host/action_item.h"
#include "host/brevanto_plugin_interface.h"
#include "host/input_waits.h"
#include "host/plugin_verification.h"
#include "host/tests/support/private_settings_store.h"

namespace {

using InstanceFunction = QObject* (*)();
using VerificationFunction = const char* (*)();

const QString storedPath = QStringLiteral("/opt/fast&load");

class Plugin : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failure here is reported by every test's SetUp: a failed suite
        // set-up alone would only mark the tests skipped.
        library = new QLibrary(QStringLiteral(BREVANTO_PLUGIN_FILE));
        if (!library->load()) {
            loadError = library->errorString().toStdString();
            return;
        }
        instance = reinterpret_cast<InstanceFunction>(library->resolve("qt_plugin_instance"));
        verification = reinterpret_cast<VerificationFunction>(
            library->resolve("qt_plugin_query_verification_data"));
    }
    static void TearDownTestSuite() {
        // The host deletes its plug-in object before it unloads the library.
        if (instance != nullptr) delete instance();
        library->unload();
        delete library;
        library = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(instance, nullptr) << loadError;
        ASSERT_NE(verification, nullptr);
    }

    static BrevantoPluginInterface* interfaceOf(QObject* object) {
        return static_cast<BrevantoPluginInterface*>(
            object->qt_metacast("BrevantoPluginInterface/1.0"));
    }

    static QLibrary* library;
    static InstanceFunction instance;
    static VerificationFunction verification;
    static std::string loadError;
};

QLibrary* Plugin::library = nullptr;
InstanceFunction Plugin::instance = nullptr;
VerificationFunction Plugin::verification = nullptr;
std::string Plugin::loadError;

TEST_F(Plugin, VerificationTextNamesThisBuild) {
    EXPECT_STREQ(verification(), BREVANTO_PLUGIN_VERIFICATION_DATA);
    EXPECT_EQ(std::strncmp(verification(), "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=", 44), 0);
}

TEST_F(Plugin, OnlyTheTwoEntryPointsAreExported) {
    for (const char* hidden : {"_ZTV24MyBrevantoPluginTeradata", "_ZTV14TeradataWriter",
                               "_Z16scramblePasswordRK7QString", "lastSaveMillis",
                               "_ZN14TeradataWriterC1E7XMLNodeP16GlobalParameters"})
        EXPECT_EQ(library->resolve(hidden), nullptr) << hidden;
}

TEST_F(Plugin, SameObjectUntilTheHostDeletesIt) {
    QObject* first = instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(instance(), first);

    // Deleting through the interface destroys the whole object.
    QPointer<QObject> watch(first);
    delete interfaceOf(first);
    EXPECT_TRUE(watch.isNull());

    QObject* next = instance();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(instance(), next);
    EXPECT_NE(interfaceOf(next), nullptr);
}

TEST_F(Plugin, MetaObjectAndCasts) {
    QObject* object = instance();
    const QMetaObject* meta = object->metaObject();
    EXPECT_STREQ(meta->className(), "MyBrevantoPluginTeradata");
    EXPECT_EQ(meta->superClass(), &QObject::staticMetaObject);
    EXPECT_EQ(meta->methodCount(), QObject::staticMetaObject.methodCount());
    EXPECT_EQ(meta->propertyCount(), QObject::staticMetaObject.propertyCount());
    EXPECT_EQ(meta->enumeratorCount(), 0);
    EXPECT_EQ(meta->classInfoCount(), 0);

    void* byIid = object->qt_metacast("BrevantoPluginInterface/1.0");
    void* byName = object->qt_metacast("BrevantoPluginInterface");
    ASSERT_NE(byIid, nullptr);
    EXPECT_EQ(byName, byIid);
    EXPECT_NE(byIid, static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast("MyBrevantoPluginTeradata"), static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast("QObject"), static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(object->qt_metacast("SomethingElse"), nullptr);
    EXPECT_EQ(qobject_cast<BrevantoPluginInterface*>(object), byIid);
}

TEST_F(Plugin, FixedSlots) {
    BrevantoPluginInterface* plugin = interfaceOf(instance());
    EXPECT_EQ(plugin->getVersion(), 3.42);
    plugin->reserved2();
    EXPECT_EQ(plugin->reserved4(), nullptr);
    EXPECT_EQ(plugin->reserved5(), nullptr);
    EXPECT_EQ(plugin->reserved6(XMLNode::emptyNode()), nullptr);
}

TEST_F(Plugin, CreateOffersOneActionType) {
    BrevantoPluginInterface* plugin = interfaceOf(instance());
    for (int index : {1, 2, -1})
        for (char flags : {'\0', '\x7f'}) EXPECT_EQ(plugin->create(index, flags), nullptr) << index;
}

TEST_F(Plugin, CreatedWriterSavesTheShortFormWithOnlyFastLoadPath) {
    QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
        .setValue(QStringLiteral("fastLoadPath"), storedPath);

    BrevantoPluginInterface* plugin = interfaceOf(instance());
    std::unique_ptr<ActionItem> writer(plugin->create(0, 0));
    ASSERT_NE(writer, nullptr);
    EXPECT_STREQ(writer->getTypeName(), "TeradataWriter");
    EXPECT_EQ(writer->globalParameters, nullptr);

    QString base;
    QTextStream baseStream(&base);
    writer->saveAI(baseStream, QString(), 2.08);
    baseStream.flush();
    QString out;
    QTextStream stream(&out);
    writer->save(stream, QString());
    stream.flush();
    EXPECT_EQ(out, base + QStringLiteral(" fastLoadPath='/opt/fast&amp;load'/>\n"));

    // The writer does not need the plug-in object.
    delete instance();
    out.clear();
    writer->save(stream, QString());
    stream.flush();
    EXPECT_EQ(out, base + QStringLiteral(" fastLoadPath='/opt/fast&amp;load'/>\n"));
}

// A host finds the writer's side for input waits on the action it was handed,
// across the module's boundary, as the console does.
TEST_F(Plugin, TheWriterHearsOfInputWaitsThroughTheAction) {
    std::unique_ptr<ActionItem> writer(interfaceOf(instance())->create(0, 0));
    ASSERT_NE(writer, nullptr);
    auto* waits = dynamic_cast<InputWaitAware*>(writer.get());
    ASSERT_NE(waits, nullptr);
    // Before any ring both do nothing.
    waits->hostTellsOfInputWaits();
    waits->inputWillWait();
}

TEST_F(Plugin, CreateFromXmlUsesTheNodeAndTheParameters) {
    std::unique_ptr<ActionItem> prototype(interfaceOf(instance())->create(0, 0));
    ASSERT_NE(prototype, nullptr);
    QString error;
    const XMLNode node =
        XMLNode::parseString("<TeradataWriter tableName='t' password='pw'/>", &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    GlobalParameters gp;
    gp.plainTextPasswords = 1;
    std::unique_ptr<ActionItem> writer(prototype->createFromXML(node, &gp));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->globalParameters, &gp);
    QString out;
    QTextStream stream(&out);
    writer->save(stream, QString());
    stream.flush();
    EXPECT_TRUE(out.contains(QStringLiteral(" password='pw' tableName='t' fastLoadPath=")))
        << out.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // The writer reads the per-user store: keep it away from the user's own.
    PrivateSettingsStore settingsStore;
    if (!settingsStore.prepare()) return 1;
    QCoreApplication app(argc, argv);
    if (!settingsStore.isInUse()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
