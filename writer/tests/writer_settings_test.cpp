// The writer's settings and their XML form: element in -> settings -> element
// out, under each set of host run parameters.
#include <gtest/gtest.h>

#include <QTextStream>
#include <memory>

#include "host/global_parameters.h"
#include "host/xml_node.h"
#include "writer/password_scrambler.h"
#include "writer/teradata_writer.h"
#include "writer/tests/settings_test_support.h"

namespace {

// The host run parameters a writer can be built under.
enum class Host { noParameters, scrambling, plainText };
// The round-trip test and the password table both loop over this array, so a new Host value is
// tested there only once it is listed here. It also needs a case in hostName and a branch in
// parameters.
const Host allHosts[] = {Host::noParameters, Host::scrambling, Host::plainText};

// The text goes into the trace of a failing row and tells which of the host setups was in force.
const char* hostName(Host h) {
    switch (h) {
        case Host::noParameters:
            return "null GlobalParameters";
        case Host::scrambling:
            return "plainTextPasswords 0";
        case Host::plainText:
            return "plainTextPasswords 1";
    }
    // Reached only by a value outside the enumerators, since each of those returns from the
    // switch.
    return "";
}

// The space, ampersand and angle brackets are deliberate test data: every expectation that
// contains this path then also checks that fastLoadPath is escaped on saving.
const QString storedPath = QStringLiteral("/store/fast load&<x>");
const QString defaultPassword = QString::fromUtf8(BREVANTO_DEFAULT_PASSWORD);
// Handed to both save and saveAI, so that the host's part is identical on the two sides of a
// comparison.
const QString baseText = QStringLiteral(" extra='kept'");

// Each test starts with a known path in the settings store, because a writer without a
// fastLoadPath of its own takes it from there. The path is reset afterwards so that no test
// depends on what another one stored.
class WriterSettings : public testing::Test {
protected:
    void SetUp() override { settings_test::setStoredFastLoadPath(storedPath); }
    void TearDown() override { settings_test::setStoredFastLoadPath(QString()); }

    // Both non-null hosts share the one gp object, and a writer keeps the pointer it was given.
    // Calling this with another host therefore also changes what earlier, still living writers
    // see. Tests that hold two writers at once build them under the same host, or give one of them
    // null.
    GlobalParameters* parameters(Host h) {
        if (h == Host::noParameters) return nullptr;
        gp.plainTextPasswords = h == Host::plainText ? 1 : 0;
        return &gp;
    }

    // Parses the element and builds a writer from it under the given host. A parse error is
    // reported with EXPECT, because ASSERT cannot be used in a function that returns a value, so
    // construction goes on and later checks may fail as well.
    std::unique_ptr<TeradataWriter> build(const QString& xml, Host h) {
        QString error;
        const XMLNode node = XMLNode::parseString(xml.toUtf8(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString() << " in " << xml.toStdString();
        return std::make_unique<TeradataWriter>(node, parameters(h));
    }

    // Writers point at this object. As a fixture member it outlives the writers, which are locals
    // of the test bodies.
    GlobalParameters gp;
};

// The full text of one save, host part included. Expected values are therefore built as
// basePart(w) plus the writer's own text.
QString saved(TeradataWriter& w) {
    QString out;
    QTextStream stream(&out);
    w.save(stream, baseText);
    stream.flush();
    return out;
}

// What the host itself writes before the writer's attributes.
QString basePart(TeradataWriter& w) {
    // Asking the host for its part, instead of spelling it out, keeps the expectations free of its
    // exact wording. The same writer must be passed here and to saved.
    QString out;
    QTextStream stream(&out);
    w.saveAI(stream, baseText, 2.08);
    stream.flush();
    return out;
}

// Uses the host's own escaper, so expected attribute values follow its choice of entities. The
// result is copied into a QString before the tool goes out of scope.
QString escaped(const QString& text) {
    ToXMLStringTool tool;
    return QString::fromUtf8(tool.toXML(text.toUtf8().constData()));
}

// As with escaped, the host produces the expected list markup, so the tests fix only what the
// writer puts around it.
QString hostList(const QStringList& list) {
    QString out;
    QTextStream stream(&out);
    toXML(list, stream);
    stream.flush();
    return out;
}

// Every setting, so that two writers can be compared in one readable line.
QString settingsOf(const TeradataWriter& w) {
    // A setting that is not added to this list can be lost in a round trip without the comparison
    // of two writers noticing.
    QStringList parts;
    parts << w.login << w.password << w.tdPID << w.tableName << w.fastLoadPath << w.Script
          << w.CreateTable << w.flOptions << w.statusName << w.testCol << w.testValue;
    for (int v : {w.castChar, w.castNumber, w.castFloat, w.maxSession, w.minSession,
                  w.memoryBufferSize, w.maxStringLength})
        parts << QString::number(v);
    for (bool b : {w.writeAllRows, w.writeAllColumns, w.outputScript, w.debug, w.checkColumnNames})
        parts << (b ? QStringLiteral("1") : QStringLiteral("0"));
    // The brackets keep the list apart from its neighbours: columns a and b print as Columns[a|b],
    // and no columns as Columns[].
    parts << QStringLiteral("Columns[") + w.Columns.join(QLatin1Char('|')) + QLatin1Char(']');
    for (const ColumnDefinition& d : w.Definitions)
        parts << QStringLiteral("Def(%1,%2,%3)").arg(d.name).arg(d.len).arg(d.t);
    return parts.join(QStringLiteral(" ; "));
}

// For tests that need the node itself, either to look at saved text or to pass it to
// createFromXML. A parse error fails the test but still returns the node.
XMLNode parsed(const QString& xml) {
    QString error;
    const XMLNode node = XMLNode::parseString(xml.toUtf8(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString() << " in " << xml.toStdString();
    return node;
}

// Serves as input and as expected output, so the attributes must stand in saving order, differ
// from their defaults and need no escaping. There is no password here because its written form
// depends on the host.
const QString allAttributes = QStringLiteral(
    " login='loader' tdPID='dbc.example' tableName='sales' maxSession='8' minSession='2'"
    " memoryBufferSize='4' maxStringLength='50' writeAllRows='0' writeAllColumns='0'"
    " checkColumnNames='0' testCol='region' testValue='north' castChar='1' castNumber='3'"
    " castFloat='2' outputScript='1' debug='1' flOptions='-c UTF8' statusName='LOADED'"
    " fastLoadPath='/opt/teradata/fastload'");

// The base part is left out of expected because it is taken from the writer at run time. No row
// sets a password, so one expected text holds for every host.
struct RoundTrip {
    const char* name;
    QString in;        // the element read
    QString expected;  // what save writes after the host's base part
};

// Rows show both what is dropped and what is normalized. With castNumber='3' castChar='0', only
// castNumber comes back, since 0 is the default of castChar. An element without children to write
// closes with "/>", otherwise the children follow on their own lines. In Script and CreateTable,
// &lt;T&gt; returns as &lt;T> because a greater-than sign is left alone there.
std::vector<RoundTrip> roundTrips() {
    // Ends the attributes of every row that names no path of its own. It matches only while the
    // store holds storedPath, which SetUp takes care of.
    const QString fromStore = QStringLiteral(" fastLoadPath='") + escaped(storedPath) + "'";
    return {
        {"no attributes: every default, fastLoadPath from the store",
         QStringLiteral("<TeradataWriter/>"), fromStore + "/>\n"},
        {"every attribute off its default, in saving order",
         QStringLiteral("<TeradataWriter") + allAttributes + "/>", allAttributes + "/>\n"},
        {"attributes in another order come out in saving order",
         QStringLiteral("<TeradataWriter debug='1' fastLoadPath='/fl' minSession='2' login='x'/>"),
         QStringLiteral(" login='x' minSession='2' debug='1' fastLoadPath='/fl'/>\n")},
        {"values equal to their defaults are not written",
         QStringLiteral(
             "<TeradataWriter login='tduser' tdPID='127.0.0.1' tableName='' maxSession='0'"
             " minSession='1' memoryBufferSize='1' maxStringLength='1000'"
             " writeAllRows='1' writeAllColumns='1' checkColumnNames='1' testCol=''"
             " testValue='' castChar='0' castNumber='0' castFloat='0' outputScript='0'"
             " debug='0' flOptions='' statusName='FASTLOAD_STATUS'/>"),
         fromStore + "/>\n"},
        {"castNumber alone", QStringLiteral("<TeradataWriter castNumber='3' castChar='0'/>"),
         QStringLiteral(" castNumber='3'") + fromStore + "/>\n"},
        {"negative numbers in signed decimal",
         QStringLiteral("<TeradataWriter maxSession='-3' castFloat='-1'/>"),
         QStringLiteral(" maxSession='-3' castFloat='-1'") + fromStore + "/>\n"},
        {"text attributes are escaped",
         QStringLiteral("<TeradataWriter tableName='a&amp;b&lt;c&apos;d&quot;e&gt;f'"
                        " testValue='ü €' fastLoadPath='C:\\fl&amp;'/>"),
         QStringLiteral(" tableName='") + escaped(QStringLiteral("a&b<c'd\"e>f")) +
             "' testValue='" + escaped(QStringLiteral("ü €")) + "' fastLoadPath='" +
             escaped(QStringLiteral("C:\\fl&")) + "'/>\n"},
        {"an empty fastLoadPath is taken from the store",
         QStringLiteral("<TeradataWriter fastLoadPath=''/>"), fromStore + "/>\n"},
        {"an empty Script element means the built-in template",
         QStringLiteral("<TeradataWriter><Script></Script><CreateTable/></TeradataWriter>"),
         fromStore + "/>\n"},
        {"Script: only & and < are escaped",
         QStringLiteral("<TeradataWriter><Script>a &amp;&amp; b &lt; c > d \"q\" 'r'</Script>"
                        "</TeradataWriter>"),
         fromStore +
             ">\n<Script>\na &amp;&amp; b &lt; c > d \"q\" 'r'\n</Script>\n</TeradataWriter>\n"},
        {"CreateTable: only & and < are escaped",
         QStringLiteral("<TeradataWriter><CreateTable>CREATE TABLE &lt;T&gt; (a INT) &amp;"
                        "</CreateTable></TeradataWriter>"),
         fromStore + ">\n<CreateTable>\nCREATE TABLE &lt;T> (a INT) "
                     "&amp;\n</CreateTable>\n</TeradataWriter>\n"},
        {"Columns through the host's list form",
         QStringLiteral("<TeradataWriter><Columns><i>a</i><i>b&amp;&lt;c</i><i/></Columns>"
                        "</TeradataWriter>"),
         fromStore + ">\n<Columns>" + hostList({"a", "b&<c", ""}) +
             "</Columns>\n</TeradataWriter>\n"},
        {"Definitions: t 0 omitted, len defaults to 1, any tag, document order",
         QStringLiteral("<TeradataWriter><Definitions><Def name='A' len='10' t='3'/>"
                        "<Def name='b&amp;&apos;' len='5' t='0'/><Other name='c'/><Def/>"
                        "<Def name='d' len='-2' t='-7'/></Definitions></TeradataWriter>"),
         fromStore + ">\n<Definitions><Def name='A' len='10' t='3'/><Def name='" +
             escaped(QStringLiteral("b&'")) +
             "' len='5'/><Def name='c' len='1'/><Def name='' len='1'/>"
             "<Def name='d' len='-2' t='-7'/></Definitions>\n</TeradataWriter>\n"},
        {"all children, written in their fixed order",
         QStringLiteral("<TeradataWriter tableName='t'><Definitions><Def name='x' len='2'/>"
                        "</Definitions><Columns><i>x</i></Columns><CreateTable>ct</CreateTable>"
                        "<Script>sc</Script></TeradataWriter>"),
         QStringLiteral(" tableName='t'") + fromStore +
             ">\n<Script>\nsc\n</Script>\n<CreateTable>\nct\n</CreateTable>\n<Columns>" +
             hostList({"x"}) +
             "</Columns>\n<Definitions><Def name='x' len='2'/></Definitions>\n</TeradataWriter>\n"},
    };
}

// Checks two things for each row: the first save gives the expected text, and reading that text
// and saving again changes nothing.
TEST_F(WriterSettings, RoundTripsUnderEveryHost) {
    for (const RoundTrip& row : roundTrips()) {
        for (Host h : allHosts) {
            // Without the trace a failure inside the loops would not tell which row and host it
            // belongs to.
            SCOPED_TRACE(std::string(row.name) + " / " + hostName(h));
            auto first = build(row.in, h);
            const QString out = saved(*first);
            EXPECT_EQ(out, basePart(*first) + row.expected);

            // Read back under the same host: the same settings, the same text.
            auto second = build(out, h);
            // For Script and CreateTable this also shows that the line breaks save puts around the
            // text are not taken into the setting on reading; otherwise the text would grow with
            // each round.
            EXPECT_EQ(settingsOf(*second), settingsOf(*first));
            EXPECT_EQ(saved(*second), basePart(*second) + row.expected);
        }
    }
}

// These defaults are repeated in the round-trip row whose values equal their defaults. Changing
// one means changing both places, or that row starts to write the attribute.
TEST_F(WriterSettings, EmptyElementGivesEveryDefault) {
    auto w = build(QStringLiteral("<TeradataWriter/>"), Host::noParameters);
    // Compares the characters; EXPECT_EQ on two C strings would compare pointers.
    EXPECT_STREQ(w->getTypeName(), "TeradataWriter");
    EXPECT_EQ(w->globalParameters, nullptr);
    EXPECT_EQ(w->inputMode, 2);
    EXPECT_EQ(w->outputMode, 2);
    EXPECT_EQ(w->login, QStringLiteral("tduser"));
    EXPECT_EQ(w->password, defaultPassword);
    EXPECT_EQ(w->tdPID, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(w->tableName.isEmpty());
    EXPECT_EQ(w->maxSession, 0);
    EXPECT_EQ(w->minSession, 1);
    EXPECT_EQ(w->memoryBufferSize, 1);
    EXPECT_EQ(w->maxStringLength, 1000);
    EXPECT_TRUE(w->writeAllRows);
    EXPECT_TRUE(w->writeAllColumns);
    EXPECT_TRUE(w->checkColumnNames);
    EXPECT_TRUE(w->testCol.isEmpty());
    EXPECT_TRUE(w->testValue.isEmpty());
    EXPECT_EQ(w->castChar, 0);
    EXPECT_EQ(w->castNumber, 0);
    EXPECT_EQ(w->castFloat, 0);
    EXPECT_FALSE(w->outputScript);
    EXPECT_FALSE(w->debug);
    EXPECT_TRUE(w->flOptions.isEmpty());
    EXPECT_EQ(w->statusName, QStringLiteral("FASTLOAD_STATUS"));
    // The one default here that is not a constant: it is whatever SetUp put into the store.
    EXPECT_EQ(w->fastLoadPath, storedPath);
    // Without a Script element the writer holds the full template rather than an empty text, while
    // CreateTable stays empty.
    EXPECT_EQ(w->Script, defaultScriptTemplate);
    EXPECT_TRUE(w->CreateTable.isEmpty());
    EXPECT_TRUE(w->Columns.isEmpty());
    EXPECT_TRUE(w->Definitions.empty());
}

// A round trip cannot see two attributes swapped in the same way on reading and on saving, because
// the swaps cancel out. Looking at the members directly does.
TEST_F(WriterSettings, EachAttributeLandsInItsOwnSetting) {
    auto w = build(QStringLiteral("<TeradataWriter") + allAttributes + "/>", Host::plainText);
    EXPECT_EQ(w->login, QStringLiteral("loader"));
    EXPECT_EQ(w->tdPID, QStringLiteral("dbc.example"));
    EXPECT_EQ(w->tableName, QStringLiteral("sales"));
    EXPECT_EQ(w->maxSession, 8);
    EXPECT_EQ(w->minSession, 2);
    EXPECT_EQ(w->memoryBufferSize, 4);
    EXPECT_EQ(w->maxStringLength, 50);
    EXPECT_FALSE(w->writeAllRows);
    EXPECT_FALSE(w->writeAllColumns);
    EXPECT_FALSE(w->checkColumnNames);
    EXPECT_EQ(w->testCol, QStringLiteral("region"));
    EXPECT_EQ(w->testValue, QStringLiteral("north"));
    // The three cast settings get different values, 1, 3 and 2, so that a mix-up among them shows.
    EXPECT_EQ(w->castChar, 1);
    EXPECT_EQ(w->castNumber, 3);
    EXPECT_EQ(w->castFloat, 2);
    EXPECT_TRUE(w->outputScript);
    EXPECT_TRUE(w->debug);
    EXPECT_EQ(w->flOptions, QStringLiteral("-c UTF8"));
    EXPECT_EQ(w->statusName, QStringLiteral("LOADED"));
    EXPECT_EQ(w->fastLoadPath, QStringLiteral("/opt/teradata/fastload"));
}

// Checks the members directly after reading: entities are decoded, so a &amp; b &lt; c becomes a &
// b < c, and list order is kept.
TEST_F(WriterSettings, ChildrenAreReadAsGiven) {
    auto w = build(QStringLiteral("<TeradataWriter><Script>a &amp; b &lt; c</Script>"
                                  "<CreateTable>x &lt; y</CreateTable><Columns><i>p</i><i>q</i>"
                                  "</Columns><Definitions><Def name='n'/><D len='7' t='2'/>"
                                  "</Definitions></TeradataWriter>"),
                   Host::noParameters);
    EXPECT_EQ(w->Script, QStringLiteral("a & b < c"));
    EXPECT_EQ(w->CreateTable, QStringLiteral("x < y"));
    EXPECT_EQ(w->Columns, QStringList({"p", "q"}));
    // Fatal on purpose, because the lines below index the first two entries.
    ASSERT_EQ(w->Definitions.size(), 2u);
    EXPECT_EQ(w->Definitions[0].name, QStringLiteral("n"));
    EXPECT_EQ(w->Definitions[0].len, 1);
    EXPECT_EQ(w->Definitions[0].t, 0);
    // The second entry is tagged D and has no name: the tag does not matter and the name stays
    // empty, while len and t are still read.
    EXPECT_TRUE(w->Definitions[1].name.isEmpty());
    EXPECT_EQ(w->Definitions[1].len, 7);
    EXPECT_EQ(w->Definitions[1].t, 2);
}

TEST_F(WriterSettings, ScriptEqualToTheTemplateIsNotWritten) {
    auto w = build(QStringLiteral("<TeradataWriter><Script>custom</Script></TeradataWriter>"),
                   Host::noParameters);
    // The writer was built from a custom script, so this shows that save looks at the present text
    // and not at whether the element had a Script child.
    w->Script = defaultScriptTemplate;
    EXPECT_EQ(saved(*w), basePart(*w) + " fastLoadPath='" + escaped(storedPath) + "'/>\n");
    // The comparison is exact: one letter's case makes it a script of its own.
    w->Script = defaultScriptTemplate;
    // Relies on the template starting with a lower-case letter; otherwise toUpper would change
    // nothing and no Script would be written. The template's <MaxSession> appears below as
    // &lt;MaxSession>.
    w->Script[0] = w->Script[0].toUpper();
    EXPECT_TRUE(saved(*w).contains(QStringLiteral("<Script>\nSessions &lt;MaxSession>")));
}

TEST_F(WriterSettings, FastLoadPathIsAlwaysWrittenEvenWhenEmpty) {
    // Has to come before build, since the path is taken from the store when the writer is
    // constructed. It replaces the value from SetUp.
    settings_test::setStoredFastLoadPath(QString());
    auto w = build(QStringLiteral("<TeradataWriter/>"), Host::scrambling);
    EXPECT_TRUE(w->fastLoadPath.isEmpty());
    EXPECT_EQ(saved(*w), basePart(*w) + " fastLoadPath=''/>\n");
}

// The store holds storedPath at this point, so the element's own value is seen to win.
TEST_F(WriterSettings, StoredFastLoadPathDoesNotOverrideTheElement) {
    auto w = build(QStringLiteral("<TeradataWriter fastLoadPath='/mine'/>"), Host::scrambling);
    EXPECT_EQ(w->fastLoadPath, QStringLiteral("/mine"));
}

TEST_F(WriterSettings, CreateFromXmlKeepsTheNodeAndTheParameters) {
    const QString xml = QStringLiteral("<TeradataWriter") + allAttributes + "/>";
    // Built from an empty element with null parameters, so anything wrongly carried over from the
    // prototype would differ from the expected settings and pointer.
    auto prototype = build(QStringLiteral("<TeradataWriter/>"), Host::noParameters);
    // createFromXML returns a raw pointer that the caller owns; the unique_ptr takes it over at
    // once.
    std::unique_ptr<ActionItem> made(
        prototype->createFromXML(parsed(xml), parameters(Host::plainText)));
    ASSERT_NE(made, nullptr);
    auto* w = dynamic_cast<TeradataWriter*>(made.get());
    ASSERT_NE(w, nullptr);
    // The same address, not an equal copy: the writer refers to the host's object, which must
    // therefore outlive it.
    EXPECT_EQ(w->globalParameters, &gp);
    // This build sets gp to the plain-text value it already has, so the writer made above is not
    // disturbed.
    EXPECT_EQ(settingsOf(*w), settingsOf(*build(xml, Host::plainText)));
}

// ---- passwords ----

enum class Stored { absent, clear, scrambled };

// One element read under one host, with the password the writer must then hold and the form in
// which save must write it.
struct PasswordCase {
    const char* name;
    Host host;
    QString attributes;  // of the element read
    QString password;    // what the writer holds afterwards
    Stored written;      // how save writes it
};

// The attribute form of a scrambled password: the scrambled bytes as base64.
QString recordText(const QString& password) {
    return QString::fromLatin1(scramblePassword(password).toBase64());
}

std::vector<PasswordCase> passwordCases() {
    // Holds the characters that need escaping in an attribute. It begins with s3cr, the text that
    // the test searches for in scrambled output, so the two must be changed together.
    const QString secret = QStringLiteral("s3cr&t<pw'\"");
    // Escaped by hand, so that the reading side is checked without the host's escaper.
    const QString secretAttribute = QStringLiteral(" password='s3cr&amp;t&lt;pw&apos;&quot;'");
    const QString record = recordText(secret);
    std::vector<PasswordCase> cases;
    for (Host h : allHosts) {
        cases.push_back(
            {"no attribute gives the default", h, QString(), defaultPassword, Stored::absent});
        cases.push_back(
            {"an empty password is written empty", h, " password=''", QString(), Stored::clear});
        // With ep 0 the text is taken as it stands even under the scrambling host. Saving still
        // follows the host, so there the clear password comes out scrambled.
        cases.push_back({"ep 0: taken in clear", h, secretAttribute + " ep='0'", secret,
                         h == Host::scrambling ? Stored::scrambled : Stored::clear});
    }
    // The default is left out by value: giving it explicitly does not make save write it.
    cases.push_back({"clear default under plain text", Host::plainText,
                     " password='" + escaped(defaultPassword) + "'", defaultPassword,
                     Stored::absent});
    // The record is unscrambled first and the result equals the default, so again nothing is
    // written.
    cases.push_back({"scrambled default", Host::scrambling,
                     " password='" + recordText(defaultPassword) + "'", defaultPassword,
                     Stored::absent});
    // Without ep the host decides how the text is read. Here it is unscrambled; under plain text
    // or null parameters the same text is itself the password.
    cases.push_back({"scrambled record", Host::scrambling, " password='" + record + "'", secret,
                     Stored::scrambled});
    cases.push_back({"scrambled record, ep 1", Host::scrambling,
                     " password='" + record + "' ep='1'", secret, Stored::scrambled});
    cases.push_back({"plain text keeps the record text as it is", Host::plainText,
                     " password='" + record + "'", record, Stored::clear});
    cases.push_back({"null parameters keep the record text as it is", Host::noParameters,
                     " password='" + record + "'", record, Stored::clear});
    cases.push_back({"clear password under plain text", Host::plainText, secretAttribute, secret,
                     Stored::clear});
    cases.push_back({"clear password, null parameters", Host::noParameters, secretAttribute, secret,
                     Stored::clear});
    // From here on the records cannot be unscrambled. Each leaves an empty password, not the
    // default, and is saved as an empty attribute.
    cases.push_back(
        {"not base64", Host::scrambling, " password='!!not base64!!'", QString(), Stored::clear});
    // Valid base64, but it decodes to just the three bytes abc.
    cases.push_back(
        {"three bytes", Host::scrambling, " password='YWJj'", QString(), Stored::clear});
    cases.push_back({"a record too short", Host::scrambling,
                     " password='" + QString::fromLatin1(QByteArray(20, 'x').toBase64()) + "'",
                     QString(), Stored::clear});
    // 4 + 24 = 28 bytes, longer than the 20 of the case before. The explicit length 4 is needed
    // because the literal contains zero bytes, at which a plain C string would end.
    cases.push_back({"a record that does not decompress", Host::scrambling,
                     " password='" +
                         QString::fromLatin1(
                             (QByteArray("\x1c\0\0\0", 4) + QByteArray(24, '\x5a')).toBase64()) +
                         "'",
                     QString(), Stored::clear});
    return cases;
}

TEST_F(WriterSettings, PasswordsUnderEveryHost) {
    for (const PasswordCase& c : passwordCases()) {
        SCOPED_TRACE(std::string(c.name) + " / " + hostName(c.host));
        auto w = build(QStringLiteral("<TeradataWriter") + c.attributes + "/>", c.host);
        EXPECT_EQ(w->password, c.password);

        const QString out = saved(*w);
        const XMLNode element = parsed(out);
        // The pointer refers to text held by element, which is why the node is kept in a local.
        // Null means that there is no such attribute, which differs from an empty one.
        XMLCSTR attribute = element.getAttribute("password", nullptr);
        switch (c.written) {
            case Stored::absent:
                EXPECT_EQ(attribute, nullptr) << out.toStdString();
                break;
            case Stored::clear:
                ASSERT_NE(attribute, nullptr) << out.toStdString();
                // For an empty password this compares two empty texts, while the check above has
                // shown that the attribute is there.
                EXPECT_EQ(QString::fromUtf8(attribute), c.password);
                break;
            case Stored::scrambled: {
                ASSERT_NE(attribute, nullptr) << out.toStdString();
                // Searches the whole output, so the clear text may not turn up in any other
                // attribute either.
                EXPECT_FALSE(out.contains(QStringLiteral("s3cr")));
                const QByteArray bytes = QByteArray::fromBase64(attribute);
                // fromBase64 skips characters it does not know. Encoding again and comparing shows
                // that the attribute was clean base64 to begin with.
                EXPECT_EQ(QString::fromLatin1(bytes.toBase64()), QString::fromUtf8(attribute));
                QString back;
                // The record is judged by unscrambling it and not by comparing it with recordText,
                // so the test does not depend on its exact bytes.
                EXPECT_EQ(
                    unscramblePassword(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       int(bytes.size()), &back),
                    passwordDone);
                EXPECT_EQ(back, c.password);
                break;
            }
        }
        // Read back under the same host: the same password.
        EXPECT_EQ(build(out, c.host)->password, c.password);
    }
}

// The input order is tdPID, password, login; the output must be login, password, tdPID. Under
// plain text the password appears literally, so the whole line can be compared.
TEST_F(WriterSettings, PasswordComesRightAfterLogin) {
    auto w = build(QStringLiteral("<TeradataWriter tdPID='db' password='pw' login='me'/>"),
                   Host::plainText);
    EXPECT_EQ(saved(*w), basePart(*w) + " login='me' password='pw' tdPID='db' fastLoadPath='" +
                             escaped(storedPath) + "'/>\n");
}

}  // namespace
