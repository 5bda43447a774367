// The writer's settings and the console's check of an action's names, held
// to the one list of the contract (contract/settings.h): an element with
// every setting away from its default is read and saved whole by the writer,
// and the console finds no name in it, or in what the writer saved, that the
// writer does not read.
#include <gtest/gtest.h>

#include <QTextStream>
#include <algorithm>
#include <memory>
#include <string>

#include "console/attribute_check.h"
#include "contract/settings.h"
#include "host/global_parameters.h"
#include "host/xml_node.h"
#include "writer/teradata_writer.h"

namespace {

// A value of each kind that is not the setting's default.
QString otherValue(const contract::Setting& s) {
    switch (s.kind) {
        case contract::Setting::text:
            return QStringLiteral("v_%1").arg(QLatin1String(s.name));
        case contract::Setting::number:
            return QString::number(s.numberDefault + 3);
        case contract::Setting::flag:
            return s.flagDefault ? QStringLiteral("0") : QStringLiteral("1");
        case contract::Setting::password:
            return QStringLiteral("not the default");
        case contract::Setting::path:
            return QStringLiteral("/opt/fastload");
    }
    return QString();
}

XMLNode parsed(const QString& xml) {
    QString error;
    const XMLNode node = XMLNode::parseString(xml.toUtf8(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString() << " in " << xml.toStdString();
    return node;
}

QString savedElement(TeradataWriter& writer) {
    QString out;
    QTextStream stream(&out);
    writer.save(stream, QString());
    stream.flush();
    return out;
}

QStringList sorted(QStringList names) {
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsContract : public testing::Test {
protected:
    // Passwords as plain text: the attribute reads as written.
    void SetUp() override { gp.plainTextPasswords = 1; }
    GlobalParameters gp;
};

TEST_F(SettingsContract, TheWriterSavesEveryNameAndTheConsoleKnowsEachOne) {
    QString xml = QStringLiteral("<TeradataWriter idx='3' version='2.08' %1='0'")
                      .arg(QLatin1String(contract::passwordFormAttribute));
    QStringList expected = {QStringLiteral("idx"), QStringLiteral("version")};
    for (const contract::Setting* s : contract::settings) {
        xml += QStringLiteral(" %1='%2'").arg(QLatin1String(s->name), otherValue(*s));
        expected << QLatin1String(s->name);
    }
    xml += QStringLiteral("/>");
    const XMLNode element = parsed(xml);
    EXPECT_EQ(unknownAttributeWarnings(element), QStringList()) << "the console knows every name";

    TeradataWriter writer(element, &gp);
    const QString saved = savedElement(writer);
    const XMLNode savedNode = parsed(saved);
    EXPECT_EQ(sorted(savedNode.attributeNames()), sorted(expected))
        << "the writer saves every setting of the contract, and no other: " << saved.toStdString();
    for (const contract::Setting* s : contract::settings) {
        SCOPED_TRACE(s->name);
        EXPECT_EQ(QString::fromUtf8(savedNode.getAttribute(s->name)), otherValue(*s));
    }
    EXPECT_EQ(unknownAttributeWarnings(savedNode), QStringList());

    TeradataWriter again(savedNode, &gp);
    EXPECT_EQ(savedElement(again), saved) << "read back as saved";
}

// The contract's defaults are the writer's: an element that spells each one
// out saves none of them (FastLoad's path is always saved).
TEST_F(SettingsContract, TheContractsDefaultsAreTheWritersOwn) {
    QString xml = QStringLiteral("<TeradataWriter");
    for (const contract::Setting* s : contract::settings) {
        switch (s->kind) {
            case contract::Setting::text:
                xml += QStringLiteral(" %1='%2'")
                           .arg(QLatin1String(s->name), QLatin1String(s->textDefault));
                break;
            case contract::Setting::number:
                xml += QStringLiteral(" %1='%2'").arg(QLatin1String(s->name)).arg(s->numberDefault);
                break;
            case contract::Setting::flag:
                xml += QStringLiteral(" %1='%2'")
                           .arg(QLatin1String(s->name),
                                s->flagDefault ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            case contract::Setting::password:
                break;  // the build's default
            case contract::Setting::path:
                xml += QStringLiteral(" %1='/opt/fastload'").arg(QLatin1String(s->name));
                break;
        }
    }
    xml += QStringLiteral("/>");
    TeradataWriter writer(parsed(xml), &gp);
    EXPECT_EQ(sorted(parsed(savedElement(writer)).attributeNames()),
              sorted({QStringLiteral("idx"), QStringLiteral("version"),
                      QLatin1String(contract::setting::fastLoadPath.name)}));
}

// A secret setting is never saved as written when the host scrambles them.
TEST_F(SettingsContract, ASecretIsSavedOnlyScrambled) {
    int secrets = 0;
    for (const contract::Setting* s : contract::settings) {
        if (!s->secret) continue;
        SCOPED_TRACE(s->name);
        ++secrets;
        gp.plainTextPasswords = 1;
        const QString clear = otherValue(*s);
        TeradataWriter writer(parsed(QStringLiteral("<TeradataWriter %1='%2' %3='0'/>")
                                         .arg(QLatin1String(s->name), clear,
                                              QLatin1String(contract::passwordFormAttribute))),
                              &gp);
        gp.plainTextPasswords = 0;
        const XMLNode saved = parsed(savedElement(writer));
        const QString stored = QString::fromUtf8(saved.getAttribute(s->name));
        EXPECT_FALSE(stored.isEmpty());
        EXPECT_NE(stored, clear);
        EXPECT_FALSE(savedElement(writer).contains(clear));
    }
    EXPECT_EQ(secrets, 1) << "the password";
}

// The child elements and a Def's attributes: each one the writer reads it
// saves again, and the console knows them all.
TEST_F(SettingsContract, TheWritersChildElementsAreTheContractsOwn) {
    const XMLNode element = parsed(QStringLiteral(
        "<TeradataWriter fastLoadPath='/opt/fastload'><Script>logoff;</Script>"
        "<CreateTable>CREATE TABLE T (A INTEGER);</CreateTable><Columns><i>A</i></Columns>"
        "<Definitions><Def name='A' len='7' t='1'/></Definitions></TeradataWriter>"));
    EXPECT_EQ(unknownAttributeWarnings(element), QStringList());
    TeradataWriter writer(element, &gp);
    const XMLNode saved = parsed(savedElement(writer));
    QStringList children;
    for (int i = 0; i < saved.nChildNode(); ++i)
        children << QString::fromUtf8(saved.getChildNode(i).getName());
    QStringList expected;
    for (const char* name : contract::childElements) expected << QLatin1String(name);
    EXPECT_EQ(sorted(children), sorted(expected));
    QStringList defAttributes;
    for (const char* name : contract::definitionAttributes) defAttributes << QLatin1String(name);
    const XMLNode def = saved.getChildNode(contract::definitionsElement).getChildNode(0);
    EXPECT_EQ(sorted(def.attributeNames()), sorted(defAttributes));
    EXPECT_EQ(unknownAttributeWarnings(saved), QStringList());
}

// A name outside the contract: the console warns of it, the writer drops it.
TEST_F(SettingsContract, ANameOutsideTheListIsWarnedOfAndDropped) {
    const XMLNode element =
        parsed(QStringLiteral("<TeradataWriter tablename='T' "
                              "fastLoadPath='/opt/fastload'><Definition/></TeradataWriter>"));
    const QStringList warnings = unknownAttributeWarnings(element);
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("did you mean tableName?")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("did you mean Definitions?")))
        << warnings[1].toStdString();
    TeradataWriter writer(element, &gp);
    EXPECT_FALSE(savedElement(writer).contains(QStringLiteral("tablename")));
}

}  // namespace
