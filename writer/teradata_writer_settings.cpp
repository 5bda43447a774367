// The writer's settings: read once from the action's XML element, written back
// by save. Every setting is saved only when it differs from its default, so an
// element stays as short as the user's choices allow.
//
// Not thread-safe: the escaping tool and the password scrambler are shared by
// the process without a lock; the host builds and saves on one thread.
#include <QSettings>
#include <new>

#include "report_format/load_report_format.h"
#include "writer/password_scrambler.h"
#include "writer/teradata_writer.h"

#ifndef BREVANTO_DEFAULT_PASSWORD
#error "the default password comes from the build"
#endif

namespace {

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

// The settings carried as attributes, in the order in which save writes them:
// each one's name, member and default, for reading, saving and defaults
// alike. Two are read and written by code of their own: the password (the
// default is the build's, the stored form may be scrambled) and the path of
// FastLoad (a fallback to the per-user store, always written).
struct Setting {
    enum Kind { text, number, flag, passwordText, pathText } kind;
    const char* name;
    QString TeradataWriter::*textMember;
    int32_t TeradataWriter::*numberMember;
    bool TeradataWriter::*flagMember;
    const char* textDefault;
    int32_t numberDefault;
    bool flagDefault;
};

Setting textSetting(const char* name, QString TeradataWriter::*member, const char* byDefault) {
    return {Setting::text, name, member, nullptr, nullptr, byDefault, 0, false};
}
Setting numberSetting(const char* name, int32_t TeradataWriter::*member, int32_t byDefault) {
    return {Setting::number, name, nullptr, member, nullptr, nullptr, byDefault, false};
}
Setting flagSetting(const char* name, bool TeradataWriter::*member, bool byDefault) {
    return {Setting::flag, name, nullptr, nullptr, member, nullptr, 0, byDefault};
}

const Setting settingsTable[] = {
    textSetting("login", &TeradataWriter::login, "tduser"),
    {Setting::passwordText, "password", nullptr, nullptr, nullptr, nullptr, 0, false},
    textSetting("tdPID", &TeradataWriter::tdPID, "127.0.0.1"),
    textSetting("tableName", &TeradataWriter::tableName, ""),
    numberSetting("maxSession", &TeradataWriter::maxSession, 0),
    numberSetting("minSession", &TeradataWriter::minSession, 1),
    numberSetting("memoryBufferSize", &TeradataWriter::memoryBufferSize, 1),
    numberSetting("maxStringLength", &TeradataWriter::maxStringLength, 1000),
    flagSetting("writeAllRows", &TeradataWriter::writeAllRows, true),
    flagSetting("writeAllColumns", &TeradataWriter::writeAllColumns, true),
    flagSetting("checkColumnNames", &TeradataWriter::checkColumnNames, true),
    textSetting("testCol", &TeradataWriter::testCol, ""),
    textSetting("testValue", &TeradataWriter::testValue, ""),
    numberSetting("castChar", &TeradataWriter::castChar, 0),
    numberSetting("castNumber", &TeradataWriter::castNumber, 0),
    numberSetting("castFloat", &TeradataWriter::castFloat, 0),
    flagSetting("outputScript", &TeradataWriter::outputScript, false),
    flagSetting("debug", &TeradataWriter::debug, false),
    textSetting("flOptions", &TeradataWriter::flOptions, ""),
    textSetting("statusName", &TeradataWriter::statusName, loadreport::defaultStatusName),
    {Setting::pathText, "fastLoadPath", nullptr, nullptr, nullptr, nullptr, 0, false},
};

// When the host scrambles passwords (and `ep` does not say otherwise) the
// attribute holds the base64 text of a scrambled record; else the password.
QString readPassword(const XMLNode& node, GlobalParameters* gp) {
    XMLCSTR stored = node.getAttribute("password", nullptr);
    if (stored == nullptr) return defaultPassword();
    if (gp == nullptr || gp->plainTextPasswords != 0 || !readBool(node, "ep", true))
        return QString::fromUtf8(stored);
    // A record that cannot be read leaves the password empty; the logon then
    // fails visibly instead of using a guess.
    QString password;
    XMLParserBase64Tool base64;
    int length = 0;
    const unsigned char* bytes = base64.decode(stored, &length, nullptr);
    unscramblePassword(bytes, bytes != nullptr ? length : 0, &password);
    return password;
}

QString storedPassword(const QString& password, GlobalParameters* gp) {
    const bool scramble = gp != nullptr && gp->plainTextPasswords == 0;
    return scramble ? QString::fromLatin1(scramblePassword(password).toBase64()) : password;
}

}  // namespace

TeradataWriter::TeradataWriter(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {
    inputMode = 2;
    outputMode = 2;

    for (const Setting& setting : settingsTable) {
        switch (setting.kind) {
            case Setting::text:
                this->*setting.textMember = readText(node, setting.name, setting.textDefault);
                break;
            case Setting::number:
                this->*setting.numberMember = readInt(node, setting.name, setting.numberDefault);
                break;
            case Setting::flag:
                this->*setting.flagMember = readBool(node, setting.name, setting.flagDefault);
                break;
            case Setting::passwordText:
                password = readPassword(node, gp);
                break;
            case Setting::pathText:
                fastLoadPath = readText(node, setting.name, "");
                if (fastLoadPath.isEmpty()) {
                    fastLoadPath = QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
                                       .value(QStringLiteral("fastLoadPath"), QString())
                                       .toString();
                }
                break;
        }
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
        // An absent attribute keeps the record's own default.
        ColumnDefinition d;
        d.name = readText(def, "name", "");
        d.len = readInt(def, "len", d.len);
        d.t = readInt(def, "t", d.t);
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

        for (const Setting& setting : settingsTable) {
            switch (setting.kind) {
                case Setting::text:
                    if (this->*setting.textMember != QLatin1String(setting.textDefault))
                        writeText(stream, setting.name, this->*setting.textMember);
                    break;
                case Setting::number:
                    if (this->*setting.numberMember != setting.numberDefault)
                        writeInt(stream, setting.name, this->*setting.numberMember);
                    break;
                case Setting::flag:
                    if (this->*setting.flagMember != setting.flagDefault)
                        stream << ' ' << setting.name << (this->*setting.flagMember ? "='1'" : "='0'");
                    break;
                case Setting::passwordText:
                    if (password != defaultPassword())
                        writeText(stream, setting.name, storedPassword(password, globalParameters));
                    break;
                case Setting::pathText:
                    // Always written, so that the element names the FastLoad it ran.
                    writeText(stream, setting.name, fastLoadPath);
                    break;
            }
        }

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
