#include "host/xml_node.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

XMLNode parse(const char* text) {
    QString error;
    XMLNode node = XMLNode::parseString(QByteArray(text), &error);
    EXPECT_FALSE(node.isEmpty()) << error.toStdString();
    return node;
}

TEST(XmlNode, AttributesAndChildren) {
    const XMLNode root = parse("<A x='1' empty=''><B n='first'/>text<B n='second'/><C/></A>");
    EXPECT_STREQ(root.getName(), "A");
    EXPECT_STREQ(root.getAttribute("x"), "1");
    EXPECT_STREQ(root.getAttribute("empty"), "");
    EXPECT_EQ(root.getAttribute("absent"), nullptr);
    EXPECT_EQ(root.nChildNode(), 3);
    EXPECT_STREQ(root.getChildNode("B").getAttribute("n"), "first");
    EXPECT_STREQ(root.getChildNode(1).getAttribute("n"), "second");
    EXPECT_STREQ(root.getChildNode(2).getName(), "C");
}

TEST(XmlNode, MissingChildIsAnEmptyNodeThatAnswersNothing) {
    const XMLNode root = parse("<A/>");
    for (const XMLNode& missing : {root.getChildNode("B"), root.getChildNode(0),
                                   root.getChildNode(-1), XMLNode::emptyNode()}) {
        EXPECT_TRUE(missing.isEmpty());
        EXPECT_EQ(missing.getName(), nullptr);
        EXPECT_EQ(missing.getAttribute("x"), nullptr);
        EXPECT_EQ(missing.getText(), nullptr);
        EXPECT_EQ(missing.nChildNode(), 0);
        EXPECT_TRUE(missing.getChildNode("B").isEmpty());
    }
}

TEST(XmlNode, GetTextResolvesEntitiesAndDropsSurroundingWhiteSpace) {
    struct Case {
        const char* name;
        const char* xml;
        const char* text;  // null: none
    };
    const Case cases[] = {
        {"plain", "<S>abc</S>", "abc"},
        {"surrounding line feeds", "<S>\n  a b \n</S>", "a b"},
        {"inner line feed kept", "<S>\na\nb\n</S>", "a\nb"},
        {"entities", "<S> &amp;&lt;&gt;&apos;&quot;&#65;&#x42; </S>", "&<>'\"AB"},
        {"cdata", "<S><![CDATA[ <x> ]]></S>", "<x>"},
        {"no text", "<S/>", nullptr},
        {"blanks only", "<S>  \n </S>", nullptr},
        {"text after a child", "<S><c/> after </S>", "after"},
        {"carriage returns", "<S>a\r\nb\r\n</S>", "a\nb"},
    };
    for (const Case& c : cases) {
        const XMLNode node = parse(c.xml);
        if (c.text == nullptr)
            EXPECT_EQ(node.getText(), nullptr) << c.name;
        else
            EXPECT_STREQ(node.getText(), c.text) << c.name;
    }
}

TEST(XmlNode, TextsStayValidWhileAnyNodeOfTheDocumentLives) {
    XMLNode child;
    const char* text = nullptr;
    {
        const XMLNode root = parse("<A><B> kept text </B></A>");
        child = root.getChildNode("B");
        text = child.getText();
    }
    EXPECT_STREQ(text, "kept text");
    EXPECT_STREQ(child.getText(), "kept text");
    XMLNode copy = child;
    child = XMLNode();
    EXPECT_STREQ(copy.getText(), "kept text");
}

TEST(XmlNode, ParseErrorsNameLineAndColumn) {
    struct Case {
        const char* name;
        const char* xml;
        const char* place;
    };
    const Case cases[] = {
        {"unclosed element", "<A>\n<B>\n</A>", "line 3, column"},
        {"bad attribute", "<A\n  x=1/>", "line 2, column"},
        {"empty document", "", "line 1, column 1"},
        {"no element", "<!-- only a comment -->", "line 1"},
        {"non-ASCII before the fault", "<A>\xC3\xA9\xC3\xA9<", "line 1, column 6"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_TRUE(XMLNode::parseString(QByteArray(c.xml), &error).isEmpty()) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.place)))
            << c.name << ": " << error.toStdString();
    }
}

QByteArray nested(int depth) {
    QByteArray xml;
    for (int k = 0; k < depth; ++k) xml += "<e>";
    for (int k = 0; k < depth; ++k) xml += "</e>";
    return xml;
}

TEST(XmlNode, HostileOrMisdeclaredDocumentsAreRefusedWithTheirPlace) {
    struct Case {
        const char* name;
        QByteArray xml;
        const char* error;  // the start of the message
    };
    const Case cases[] = {
        {"nested 257 deep", nested(257),
         "line 1, column 770: the elements nest more than 256 deep"},
        {"nested 100,000 deep", nested(100000), "line 1, column 770: the elements nest more than"},
        {"an attribute twice", "<A>\n <B x='1' y='2' x='3'/></A>",
         "line 2, column 3: the attribute \"x\" is given twice in the element <B>"},
        {"a declared encoding that is not read", "<?xml version='1.0' encoding='Shift_JIS'?><A/>",
         "line 1, column 1: the file declares the encoding \"Shift_JIS\"; action files are read "
         "in UTF-8 or ISO-8859-1"},
        {"a byte order mark that contradicts the declaration",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><A/>",
         "line 1, column 1: the file begins with a UTF-8 byte order mark but declares"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_TRUE(XMLNode::parseString(c.xml, &error).isEmpty()) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error)))
            << c.name << ": " << error.toStdString();
    }
    // The bound itself is allowed.
    QString error;
    EXPECT_FALSE(XMLNode::parseString(nested(256), &error).isEmpty()) << error.toStdString();
}

TEST(XmlNode, TheDeclaredEncodingIsHonoured) {
    struct Case {
        const char* name;
        QByteArray xml;
    };
    const Case cases[] = {
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><A n='\xE9'>\xE0</A>"},
        {"latin1", "<?xml version=\"1.0\" encoding=\"latin1\"?><A n='\xE9'>\xE0</A>"},
        {"UTF-8", "<?xml version='1.0' encoding='utf-8'?><A n='\xC3\xA9'>\xC3\xA0</A>"},
        {"none", "<?xml version='1.0'?><A n='\xC3\xA9'>\xC3\xA0</A>"},
    };
    for (const Case& c : cases) {
        QString error;
        const XMLNode root = XMLNode::parseString(c.xml, &error);
        ASSERT_FALSE(root.isEmpty()) << c.name << ": " << error.toStdString();
        EXPECT_STREQ(root.getName(), "A") << c.name;
        EXPECT_STREQ(root.getAttribute("n"), "\xC3\xA9") << c.name;
        EXPECT_STREQ(root.getText(), "\xC3\xA0") << c.name;
    }
}

// Many children read by index, as actions read their lists: each index is
// served from the document's own list of children (the time is bench/'s).
TEST(XmlNode, ManyChildrenAreReadByIndexInOrder) {
    constexpr int count = 80000;
    QByteArray xml = "<Definitions>";
    for (int k = 0; k < count; ++k) {
        xml += "<Def name='c" + QByteArray::number(k) + "'/>";
        if (k % 3 == 0) xml += "text<!-- a comment -->";
    }
    xml += "</Definitions>";
    const XMLNode root = parse(xml.constData());
    ASSERT_EQ(root.nChildNode(), count);
    for (int k = 0; k < count; ++k)
        ASSERT_EQ(QByteArray(root.getChildNode(k).getAttribute("name")),
                  "c" + QByteArray::number(k));
    EXPECT_TRUE(root.getChildNode(count).isEmpty());
    EXPECT_EQ(root.getChildNode(0).nChildNode(), 0);
}

TEST(XmlNode, ParseFileReportsUnreadableFiles) {
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(XMLNode::parseFile(dir.filePath("absent.xml"), &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QLatin1String("cannot read the file"))) << error.toStdString();
    EXPECT_TRUE(XMLNode::parseFile(dir.path(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("directory"))) << error.toStdString();

    QFile file(dir.filePath("a.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF<A x='y'/>");
    file.close();
    const XMLNode node = XMLNode::parseFile(file.fileName(), &error);
    ASSERT_FALSE(node.isEmpty()) << error.toStdString();
    EXPECT_STREQ(node.getAttribute("x"), "y");
}

}  // namespace
