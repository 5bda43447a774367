// The writer's settings: read once from the action's XML element, written back
// by save. Every setting is saved only when it differs from its default, so an
// element stays as short as the user's choices allow.
//
// Not thread-safe: the escaping tool and the password scrambler are shared by
// the process without a lock; the host builds and saves on one thread.
#include <QSettings>
#include <new>

#include "transport/cross_process_counter.h"
#include "writer/password_scrambler.h"
#include "writer/teradata_writer.h"

#ifndef BREVANTO_DEFAULT_PASSWORD
#error "the default password comes from the build"
#endif

namespace {

const char* const defaultLogin = "tduser";
const char* const defaultTdPID = "127.0.0.1";
const char* const defaultStatusName = "FASTLOAD_STATUS";
constexpr double saveVersion = 2.08;

QString defaultPassword() { return QString::fromUtf8(BREVANTO_DEFAULT_PASSWORD); }

// One tool for the process; save frees its buffer when it ends.
ToXMLStringTool& escapingTool() {
    static ToXMLStringTool tool;
    return tool;
}

QString escaped(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromUtf8(escapingTool().toXML(utf8.constData()));
}

// Script and CreateTable hold user code: only what would break the element is
// replaced, so the text reads the same in the file.
QString escapedElementText(QString text) {
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return text;
}

QString readText(const XMLNode& node, XMLCSTR name, XMLCSTR defaultValue) {
    return QString::fromUtf8(xmltoa(node.getAttribute(name, nullptr), defaultValue));
}

int32_t readInt(const XMLNode& node, XMLCSTR name, int defaultValue) {
    return xmltoi(node.getAttribute(name, nullptr), defaultValue);
}

bool readBool(const XMLNode& node, XMLCSTR name, bool defaultValue) {
    return xmltob(node.getAttribute(name, nullptr), defaultValue ? 1 : 0) != 0;
}

QString childText(const XMLNode& node, XMLCSTR name) {
    return QString::fromUtf8(node.getChildNode(name, nullptr).getText(0));
}

void writeText(QTextStream& stream, const char* name, const QString& value) {
    stream << ' ' << name << "='" << escaped(value) << '\'';
}

void writeInt(QTextStream& stream, const char* name, int32_t value) {
    stream << ' ' << name << "='" << QString::number(value) << '\'';
}

}  // namespace

TeradataWriter::TeradataWriter(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    inputMode = 2;
    outputMode = 2;

    login = readText(node, "login", defaultLogin);
    tdPID = readText(node, "tdPID", defaultTdPID);
    tableName = readText(node, "tableName", "");
    maxSession = readInt(node, "maxSession", 0);
    minSession = readInt(node, "minSession", 1);
    memoryBufferSize = readInt(node, "memoryBufferSize", 1);
    maxStringLength = readInt(node, "maxStringLength", 1000);
    writeAllRows = readBool(node, "writeAllRows", true);
    writeAllColumns = readBool(node, "writeAllColumns", true);
    checkColumnNames = readBool(node, "checkColumnNames", true);
    testCol = readText(node, "testCol", "");
    testValue = readText(node, "testValue", "");
    castChar = readInt(node, "castChar", 0);
    castNumber = readInt(node, "castNumber", 0);
    castFloat = readInt(node, "castFloat", 0);
    outputScript = readBool(node, "outputScript", false);
    debug = readBool(node, "debug", false);
    flOptions = readText(node, "flOptions", "");
    statusName = readText(node, "statusName", defaultStatusName);

    XMLCSTR storedPassword = node.getAttribute("password", nullptr);
    if (storedPassword == nullptr) {
        password = defaultPassword();
    } else if (gp != nullptr && gp->plainTextPasswords == 0 && readBool(node, "ep", true)) {
        // A record that cannot be read leaves the password empty; the logon
        // then fails visibly instead of using a guess.
        XMLParserBase64Tool base64;
        int length = 0;
        const unsigned char* bytes = base64.decode(storedPassword, &length, nullptr);
        unscramblePassword(bytes, bytes != nullptr ? length : 0, &password);
    } else {
        password = QString::fromUtf8(storedPassword);
    }

    fastLoadPath = readText(node, "fastLoadPath", "");
    if (fastLoadPath.isEmpty()) {
        fastLoadPath = QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
                           .value(QStringLiteral("fastLoadPath"), QString())
                           .toString();
    }

    CreateTable = childText(node, "CreateTable");
    Script = childText(node, "Script");
    if (Script.isEmpty()) Script = defaultScriptTemplate;

    Columns = fromXMLSL(node.getChildNode("Columns", nullptr));

    const XMLNode definitions = node.getChildNode("Definitions", nullptr);
    const int count = definitions.nChildNode();
    Definitions.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const XMLNode def = definitions.getChildNode(i);
        ColumnDefinition d;
        d.name = readText(def, "name", "");
        d.len = readInt(def, "len", 1);
        d.t = readInt(def, "t", 0);
        Definitions.push_back(d);
    }
}

// FastLoad, its reader thread and the ring are stopped and released by close;
// the destructor only lets the members go.
TeradataWriter::~TeradataWriter() = default;

const char* TeradataWriter::getTypeName() const { return "TeradataWriter"; }

ActionItem* TeradataWriter::createFromXML(XMLNode node, GlobalParameters* gp) {
    try {
        return new TeradataWriter(node, gp);
    } catch (...) {
        // Nothing may be thrown into the host.
        return nullptr;
    }
}

void TeradataWriter::save(QTextStream& stream, const QString& text) {
    try {
        saveAI(stream, text, saveVersion);

        if (login != QLatin1String(defaultLogin)) writeText(stream, "login", login);
        if (password != defaultPassword()) {
            const bool scramble =
                globalParameters != nullptr && globalParameters->plainTextPasswords == 0;
            writeText(
                stream, "password",
                scramble ? QString::fromLatin1(scramblePassword(password).toBase64()) : password);
        }
        if (tdPID != QLatin1String(defaultTdPID)) writeText(stream, "tdPID", tdPID);
        if (!tableName.isEmpty()) writeText(stream, "tableName", tableName);
        if (maxSession != 0) writeInt(stream, "maxSession", maxSession);
        if (minSession != 1) writeInt(stream, "minSession", minSession);
        if (memoryBufferSize != 1) writeInt(stream, "memoryBufferSize", memoryBufferSize);
        if (maxStringLength != 1000) writeInt(stream, "maxStringLength", maxStringLength);
        if (!writeAllRows) stream << " writeAllRows='0'";
        if (!writeAllColumns) stream << " writeAllColumns='0'";
        if (!checkColumnNames) stream << " checkColumnNames='0'";
        if (!testCol.isEmpty()) writeText(stream, "testCol", testCol);
        if (!testValue.isEmpty()) writeText(stream, "testValue", testValue);
        if (castChar != 0) writeInt(stream, "castChar", castChar);
        if (castNumber != 0) writeInt(stream, "castNumber", castNumber);
        if (castFloat != 0) writeInt(stream, "castFloat", castFloat);
        if (outputScript) stream << " outputScript='1'";
        if (debug) stream << " debug='1'";
        if (!flOptions.isEmpty()) writeText(stream, "flOptions", flOptions);
        if (statusName != QLatin1String(defaultStatusName))
            writeText(stream, "statusName", statusName);
        writeText(stream, "fastLoadPath", fastLoadPath);

        const bool customScript = Script != defaultScriptTemplate;
        if (Columns.isEmpty() && !customScript && CreateTable.isEmpty() && Definitions.empty()) {
            stream << "/>\n";
        } else {
            stream << ">\n";
            if (customScript)
                stream << "<Script>\n" << escapedElementText(Script) << "\n</Script>\n";
            if (!CreateTable.isEmpty())
                stream << "<CreateTable>\n"
                       << escapedElementText(CreateTable) << "\n</CreateTable>\n";
            if (!Columns.isEmpty()) {
                stream << "<Columns>";
                toXML(Columns, stream);
                stream << "</Columns>\n";
            }
            if (!Definitions.empty()) {
                stream << "<Definitions>";
                for (const ColumnDefinition& d : Definitions) {
                    stream << "<Def name='" << escaped(d.name) << "' len='"
                           << QString::number(d.len);
                    if (d.t != 0) stream << "' t='" << QString::number(d.t);
                    stream << "'/>";
                }
                stream << "</Definitions>\n";
            }
            stream << "</TeradataWriter>\n";
        }
    } catch (...) {
        // Out of memory half way: the element is incomplete, but nothing may
        // be thrown into the host.
    }
    escapingTool().freeBuffer();
}
