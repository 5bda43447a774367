// The writer's settings: read once from the action's XML element, written back
// by save. Every setting is saved only when it differs from its default, so an
// element stays as short as the user's choices allow.
//
// Not thread-safe: the escaping tool and the password scrambler are shared by
// the process without a lock; the host builds and saves on one thread.
#include <QSettings>
#include <new>

#include "contract/settings.h"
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

// The settings carried as attributes (contract/settings.h names them, with
// their kinds and defaults, in the order in which save writes them), each
// bound here to its member. Two are read and written by code of their own:
// the password (the default is the build's, the stored form may be
// scrambled) and the path of FastLoad (a fallback to the per-user store,
// always written).
struct Setting {
    const contract::Setting* row;
    QString TeradataWriter::*textMember;
    int32_t TeradataWriter::*numberMember;
    bool TeradataWriter::*flagMember;
};

constexpr Setting bound(const contract::Setting& row, QString TeradataWriter::*member) {
    return {&row, member, nullptr, nullptr};
}
constexpr Setting bound(const contract::Setting& row, int32_t TeradataWriter::*member) {
    return {&row, nullptr, member, nullptr};
}
constexpr Setting bound(const contract::Setting& row, bool TeradataWriter::*member) {
    return {&row, nullptr, nullptr, member};
}
constexpr Setting ownCode(const contract::Setting& row) {
    return {&row, nullptr, nullptr, nullptr};
}

namespace s = contract::setting;
constexpr Setting settingsTable[] = {
    bound(s::login, &TeradataWriter::login),
    ownCode(s::password),
    bound(s::tdPID, &TeradataWriter::tdPID),
    bound(s::tableName, &TeradataWriter::tableName),
    bound(s::maxSession, &TeradataWriter::maxSession),
    bound(s::minSession, &TeradataWriter::minSession),
    bound(s::memoryBufferSize, &TeradataWriter::memoryBufferSize),
    bound(s::maxStringLength, &TeradataWriter::maxStringLength),
    bound(s::writeAllRows, &TeradataWriter::writeAllRows),
    bound(s::writeAllColumns, &TeradataWriter::writeAllColumns),
    bound(s::checkColumnNames, &TeradataWriter::checkColumnNames),
    bound(s::testCol, &TeradataWriter::testCol),
    bound(s::testValue, &TeradataWriter::testValue),
    bound(s::castChar, &TeradataWriter::castChar),
    bound(s::castNumber, &TeradataWriter::castNumber),
    bound(s::castFloat, &TeradataWriter::castFloat),
    bound(s::outputScript, &TeradataWriter::outputScript),
    bound(s::debug, &TeradataWriter::debug),
    bound(s::flOptions, &TeradataWriter::flOptions),
    bound(s::statusName, &TeradataWriter::statusName),
    ownCode(s::fastLoadPath),
};

// Every row of the contract, in its order, each bound to a member of its
// kind: a setting added there and not here (or the other way round) does not
// build.
constexpr bool boundToTheContract() {
    if (sizeof settingsTable / sizeof settingsTable[0] != contract::settingCount) return false;
    for (size_t i = 0; i < contract::settingCount; ++i) {
        const Setting& b = settingsTable[i];
        if (b.row != contract::settings[i]) return false;
        const contract::Setting::Kind kind = b.row->kind;
        if ((b.textMember != nullptr) != (kind == contract::Setting::text)) return false;
        if ((b.numberMember != nullptr) != (kind == contract::Setting::number)) return false;
        if ((b.flagMember != nullptr) != (kind == contract::Setting::flag)) return false;
    }
    return true;
}
static_assert(boundToTheContract(), "the writer's settings are the contract's, in its order");

// When the host scrambles passwords (and `ep` does not say otherwise) the
// attribute holds the base64 text of a scrambled record; else the password.
QString readPassword(const XMLNode& node, GlobalParameters* gp) {
    XMLCSTR stored = node.getAttribute(contract::setting::password.name, nullptr);
    if (stored == nullptr) return defaultPassword();
    if (gp == nullptr || gp->plainTextPasswords != 0 ||
        !readBool(node, contract::passwordFormAttribute, true))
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
        switch (setting.row->kind) {
            case contract::Setting::text:
                this->*setting.textMember =
                    readText(node, setting.row->name, setting.row->textDefault);
                break;
            case contract::Setting::number:
                this->*setting.numberMember =
                    readInt(node, setting.row->name, setting.row->numberDefault);
                break;
            case contract::Setting::flag:
                this->*setting.flagMember =
                    readBool(node, setting.row->name, setting.row->flagDefault);
                break;
            case contract::Setting::password:
                password = readPassword(node, gp);
                break;
            case contract::Setting::path:
                fastLoadPath = readText(node, setting.row->name, "");
                if (fastLoadPath.isEmpty()) {
                    fastLoadPath = QSettings(QStringLiteral("Kelm"), QStringLiteral("Brevanto"))
                                       .value(QStringLiteral("fastLoadPath"), QString())
                                       .toString();
                }
                break;
        }
    }

    CreateTable = childText(node, contract::createTableElement);
    Script = childText(node, contract::scriptElement);
    if (Script.isEmpty()) Script = defaultScriptTemplate;

    Columns = fromXMLSL(node.getChildNode(contract::columnsElement, nullptr));

    const XMLNode definitions = node.getChildNode(contract::definitionsElement, nullptr);
    const int count = definitions.nChildNode();
    Definitions.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const XMLNode def = definitions.getChildNode(i);
        // An absent attribute keeps the record's own default.
        ColumnDefinition d;
        d.name = readText(def, contract::definitionName, "");
        d.len = readInt(def, contract::definitionLength, d.len);
        d.t = readInt(def, contract::definitionType, d.t);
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
            switch (setting.row->kind) {
                case contract::Setting::text:
                    if (this->*setting.textMember != QLatin1String(setting.row->textDefault))
                        writeText(stream, setting.row->name, this->*setting.textMember);
                    break;
                case contract::Setting::number:
                    if (this->*setting.numberMember != setting.row->numberDefault)
                        writeInt(stream, setting.row->name, this->*setting.numberMember);
                    break;
                case contract::Setting::flag:
                    if (this->*setting.flagMember != setting.row->flagDefault)
                        stream << ' ' << setting.row->name
                               << (this->*setting.flagMember ? "='1'" : "='0'");
                    break;
                case contract::Setting::password:
                    if (password != defaultPassword())
                        writeText(stream, setting.row->name,
                                  storedPassword(password, globalParameters));
                    break;
                case contract::Setting::path:
                    // Always written, so that the element names the FastLoad it ran.
                    writeText(stream, setting.row->name, fastLoadPath);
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
