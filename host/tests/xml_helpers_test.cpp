#include <gtest/gtest.h>

#include <QTextStream>

#include "host/xml_node.h"

namespace {

TEST(XmlReaders, XmltoiTable) {
    struct Case {
        const char* text;
        int expected;
    };
    const int d = -77;  // the default
    const Case cases[] = {
        {nullptr, d},
        {"", d},
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {" 7 ", 7},
        {"\t8\n", 8},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", d},
        {"-2147483649", d},
        {"99999999999", d},
        {"12abc", d},
        {"abc", d},
        {"1 2", d},
        {"1.5", d},
        {"0x10", d},
        {"+", d},
        {"-", d},
        {"+-1", d},
        {"  ", d},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmltoi(c.text, d), c.expected) << (c.text ? c.text : "(null)");
    EXPECT_EQ(xmltoi("junk"), 0);
}

TEST(XmlReaders, XmltobTable) {
    struct Case {
        const char* text;
        char withDefaultFalse;
        char withDefaultTrue;
    };
    const Case cases[] = {
        {nullptr, 0, 1}, {"1", 1, 1},     {"0", 0, 0},  {"true", 1, 1},  {"True", 1, 1},
        {"t", 1, 1},     {"yes", 1, 1},   {"Y", 1, 1},  {"false", 0, 0}, {"F", 0, 0},
        {"no", 0, 0},    {"N", 0, 0},     {"", 0, 1},   {"2", 0, 1},     {"10", 0, 1},
        {" 1", 0, 1},    {"maybe", 0, 1}, {"-1", 0, 1},
    };
    for (const Case& c : cases) {
        const char* shown = c.text ? c.text : "(null)";
        EXPECT_EQ(xmltob(c.text, 0), c.withDefaultFalse) << shown;
        EXPECT_EQ(xmltob(c.text, 1), c.withDefaultTrue) << shown;
    }
}

TEST(XmlReaders, XmltoaGivesTheDefaultOnlyForNull) {
    EXPECT_STREQ(xmltoa(nullptr, "dflt"), "dflt");
    EXPECT_STREQ(xmltoa("", "dflt"), "");
    EXPECT_STREQ(xmltoa("x", "dflt"), "x");
    EXPECT_STREQ(xmltoa(nullptr), "");
}

TEST(XmlEscaping, ToXmlStringToolEscapesAndParsesBack) {
    ToXMLStringTool tool;
    EXPECT_STREQ(tool.toXML("plain"), "plain");
    EXPECT_STREQ(tool.toXML("a&b<c>d'e\"f"), "a&amp;b&lt;c&gt;d&apos;e&quot;f");
    EXPECT_STREQ(tool.toXML("t\tn\nr\r"), "t&#9;n&#10;r&#13;");
    EXPECT_STREQ(tool.toXML(""), "");
    EXPECT_STREQ(tool.toXML(nullptr), "");

    const char* awkward = "x='1' & \"2\" <3>\tline\r\nend \xC3\xA9";
    const QByteArray xml =
        QByteArray("<A v='") + tool.toXML(awkward) + "'>" + tool.toXML(awkward) + "</A>";
    tool.freeBuffer();
    QString error;
    const XMLNode node = XMLNode::parseString(xml, &error);
    ASSERT_FALSE(node.isEmpty()) << error.toStdString();
    EXPECT_STREQ(node.getAttribute("v"), awkward);
    EXPECT_STREQ(node.getRawText(), awkward);
}

TEST(XmlEscaping, ResultLivesUntilTheNextCall) {
    ToXMLStringTool tool;
    const std::string first = tool.toXML("a<b");
    const char* second = tool.toXML("c&d");
    EXPECT_EQ(first, "a&lt;b");
    EXPECT_STREQ(second, "c&amp;d");
}

TEST(XmlStringList, RoundTrip) {
    const QStringList lists[] = {
        {},
        {QStringLiteral("ID")},
        {QStringLiteral("a"), QString(), QStringLiteral(" padded "), QStringLiteral("&<>'\"")},
        {QStringLiteral("line\r\nbreak"), QStringLiteral("tab\there"), QStringLiteral(" "),
         QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80")},
    };
    for (const QStringList& list : lists) {
        QString text;
        {
            QTextStream stream(&text);
            stream << "<Columns>";
            toXML(list, stream);
            stream << "</Columns>";
        }
        QString error;
        const XMLNode node = XMLNode::parseString(text.toUtf8(), &error);
        ASSERT_FALSE(node.isEmpty()) << error.toStdString();
        QStringList expected = list;
        for (QString& item : expected)
            if (item.isNull()) item = QStringLiteral("");
        EXPECT_EQ(fromXMLSL(node), expected) << text.toStdString();
    }
}

TEST(XmlStringList, ReadsEveryChildElementWhateverItsTag) {
    QString error;
    const XMLNode node = XMLNode::parseString("<L><i>a</i><x/><item> b </item></L>", &error);
    EXPECT_EQ(fromXMLSL(node), (QStringList{"a", "", " b "}));
    EXPECT_TRUE(fromXMLSL(XMLNode::emptyNode()).isEmpty());
}

TEST(XmlBase64, DecodesGoodTextAndRefusesBadText) {
    struct Case {
        const char* name;
        const char* text;
        const char* decoded;  // null: refused
    };
    const Case cases[] = {
        {"three bytes", "QUJD", "ABC"},
        {"one padding", "QUI=", "AB"},
        {"two paddings", "QQ==", "A"},
        {"empty", "", ""},
        {"null", nullptr, nullptr},
        {"missing padding", "QUI", nullptr},
        {"padding inside", "QQ==QQ==", nullptr},
        {"blank inside", "QU JD", nullptr},
        {"line break", "QUJD\n", nullptr},
        {"foreign character", "QUJ*", nullptr},
        {"url alphabet", "QUJ_", nullptr},
        {"too much padding", "Q===", nullptr},
    };
    XMLParserBase64Tool tool;
    for (const Case& c : cases) {
        int length = -1;
        XMLError error = eXMLErrorNone;
        const unsigned char* bytes = tool.decode(c.text, &length, &error);
        if (c.decoded == nullptr) {
            EXPECT_EQ(bytes, nullptr) << c.name;
            EXPECT_EQ(error, eXMLErrorBase64Decode) << c.name;
            EXPECT_EQ(length, 0) << c.name;
        } else {
            ASSERT_NE(bytes, nullptr) << c.name;
            EXPECT_EQ(error, eXMLErrorNone) << c.name;
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
                c.decoded)
                << c.name;
        }
    }
    // Binary bytes, zeros included, and the optional arguments left out.
    int length = 0;
    const unsigned char* bytes = tool.decode("AP8AgA==", &length);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[3], 0x80);
    EXPECT_NE(tool.decode("QUJD"), nullptr);
}

}  // namespace
