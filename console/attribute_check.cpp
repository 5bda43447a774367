#include "console/attribute_check.h"

#include "console/nearest_name.h"

namespace {

// Every attribute the writer reads, as it spells them, and the two the host
// writes for every action.
const char* const knownAttributes[] = {
    "idx",
    "version",
    "tableName",
    "login",
    "password",
    "ep",
    "tdPID",
    "fastLoadPath",
    "flOptions",
    "maxSession",
    "minSession",
    "memoryBufferSize",
    "maxStringLength",
    "writeAllRows",
    "testCol",
    "testValue",
    "writeAllColumns",
    "checkColumnNames",
    "castChar",
    "castNumber",
    "castFloat",
    "statusName",
    "outputScript",
    "debug",
};

const char* const knownChildren[] = {"Script", "CreateTable", "Columns", "Definitions"};
const char* const knownDefAttributes[] = {"name", "len", "t"};

template <size_t N>
QStringList listOf(const char* const (&names)[N]) {
    QStringList list;
    for (const char* n : names) list << QLatin1String(n);
    return list;
}

// `what` names the kind ("the attribute", "the Def attribute").
void checkNames(const QStringList& names, const QStringList& known, const QString& what,
                const QString& fate, QStringList* warnings) {
    for (const QString& name : names) {
        if (known.contains(name)) continue;
        const QString meant = nearestName(name, known);
        *warnings << (meant.isEmpty()
                          ? QStringLiteral("%1 %2 is none that the writer reads; %3")
                                .arg(what, name, fate)
                          : QStringLiteral("%1 %2 is none that the writer reads (did you mean "
                                           "%3?); %4")
                                .arg(what, name, meant, fate));
    }
}

}  // namespace

QStringList unknownSettingWarnings(const XMLNode& element, const QString& fate) {
    QStringList warnings;
    checkNames(element.attributeNames(), listOf(knownAttributes), QStringLiteral("the attribute"),
               fate, &warnings);
    QStringList children;
    for (int i = 0; i < element.nChildNode(); ++i) {
        const XMLNode child = element.getChildNode(i);
        children << QString::fromUtf8(child.getName());
        if (qstrcmp(child.getName(), "Definitions") != 0) continue;
        for (int k = 0; k < child.nChildNode(); ++k)
            checkNames(child.getChildNode(k).attributeNames(), listOf(knownDefAttributes),
                       QStringLiteral("the Def attribute"), fate, &warnings);
    }
    checkNames(children, listOf(knownChildren), QStringLiteral("the element"), fate, &warnings);
    return warnings;
}

QStringList unknownAttributeWarnings(const XMLNode& element) {
    return unknownSettingWarnings(element, QStringLiteral("save drops it"));
}
