// The writer built from any XML element and saved: never a crash, nothing
// thrown, and (with passwords kept in clear, so that no random key enters)
// a saved element reads back into a writer that saves the same text.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTextStream>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "host/global_parameters.h"
#include "host/xml_node.h"
#include "writer/teradata_writer.h"

namespace {

XMLNode writerElement(const XMLNode& node) {
    if (node.isEmpty()) return node;
    if (QByteArray(node.getName()) == "TeradataWriter") return node;
    for (int i = 0; i < node.nChildNode(); ++i) {
        const XMLNode found = writerElement(node.getChildNode(i));
        if (!found.isEmpty()) return found;
    }
    return XMLNode();
}

QString saved(const XMLNode& element, GlobalParameters* gp) {
    TeradataWriter writer(element, gp);
    QString text;
    QTextStream stream(&text);
    writer.save(stream, QString());
    stream.flush();
    return text;
}

}  // namespace

static char settingsHome[] = "/tmp/writer_xml_fuzzer-XXXXXX";

static void removeSettingsHome() { QDir(QString::fromLocal8Bit(settingsHome)).removeRecursively(); }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The per-user settings store must be a scratch one, never the user's.
    if (mkdtemp(settingsHome) == nullptr) std::abort();
    std::atexit(removeSettingsHome);
    setenv("XDG_CONFIG_HOME", settingsHome, 1);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    QString error;
    const XMLNode root = XMLNode::parseString(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &error);
    const XMLNode element = writerElement(root);
    if (element.isEmpty()) return 0;

    // Every kind of host: none, one that scrambles passwords, one that keeps
    // them in clear.
    (void)saved(element, nullptr);
    GlobalParameters scrambling;
    scrambling.plainTextPasswords = 0;
    (void)saved(element, &scrambling);

    GlobalParameters clear;
    clear.plainTextPasswords = 1;
    const QString once = saved(element, &clear);
    QString again;
    const XMLNode reread = XMLNode::parseString(once.toUtf8(), &again);
    FUZZ_CHECK(!reread.isEmpty());
    const QString twice = saved(writerElement(reread), &clear);
    if (once != twice) {
        std::fprintf(stderr, "saved once:\n%s\nsaved again:\n%s\n", once.toUtf8().constData(),
                     twice.toUtf8().constData());
        FUZZ_CHECK(once == twice);
    }
    return 0;
}
