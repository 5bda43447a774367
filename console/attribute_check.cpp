#include "console/attribute_check.h"

#include "console/nearest_name.h"
#include "contract/settings.h"

namespace {

// The two attributes the host writes for every action.
const char* const hostAttributes[] = {"idx", "version"};

// Every attribute the writer reads, as the contract spells them, and the
// host's.
QStringList knownAttributes() {
    QStringList list;
    for (const char* n : hostAttributes) list << QLatin1String(n);
    for (const contract::Setting* s : contract::settings) list << QLatin1String(s->name);
    list << QLatin1String(contract::passwordFormAttribute);
    return list;
}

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
    checkNames(element.attributeNames(), knownAttributes(), QStringLiteral("the attribute"), fate,
               &warnings);
    QStringList children;
    for (int i = 0; i < element.nChildNode(); ++i) {
        const XMLNode child = element.getChildNode(i);
        children << QString::fromUtf8(child.getName());
        if (qstrcmp(child.getName(), contract::definitionsElement) != 0) continue;
        for (int k = 0; k < child.nChildNode(); ++k)
            checkNames(child.getChildNode(k).attributeNames(),
                       listOf(contract::definitionAttributes), QStringLiteral("the Def attribute"),
                       fate, &warnings);
    }
    checkNames(children, listOf(contract::childElements), QStringLiteral("the element"), fate,
               &warnings);
    return warnings;
}

QStringList unknownAttributeWarnings(const XMLNode& element) {
    return unknownSettingWarnings(element, QStringLiteral("save drops it"));
}
