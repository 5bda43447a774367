#pragma once
// XML access as the host offers it to actions. Texts are UTF-8, owned by the
// parsed document; a pointer stays valid while any XMLNode of that document
// lives.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "host/core_export.h"

namespace pugi {
class xml_document;
}

typedef const char* XMLCSTR;

enum XMLError { eXMLErrorNone = 0, eXMLErrorBase64Decode = 1 };

class BREVANTO_CORE_EXPORT XMLNode {
public:
    XMLNode();
    XMLNode(const XMLNode& other);
    XMLNode& operator=(const XMLNode& other);
    ~XMLNode();

    static XMLNode emptyNode();
    // Parses a whole document and returns its first element. On failure the
    // result is empty and *error names the place ("line L, column C: why").
    // The bytes are UTF-8 unless the XML declaration names ISO-8859-1; another
    // declared encoding, elements nested more than 256 deep and an attribute
    // given twice in one element are refused so.
    static XMLNode parseString(const QByteArray& bytes, QString* error);
    static XMLNode parseFile(const QString& path, QString* error);

    bool isEmpty() const;
    XMLCSTR getName() const;
    // Text of the attribute, or null when absent. `index` is unused.
    XMLCSTR getAttribute(XMLCSTR name, int* index = nullptr) const;
    // The names of the element's attributes, in document order.
    QStringList attributeNames() const;
    // The first child with that tag, or an empty node when there is none.
    XMLNode getChildNode(XMLCSTR name, int* index = nullptr) const;
    // The i-th child element (any tag), empty when out of range.
    XMLNode getChildNode(int i) const;
    int nChildNode() const;
    // Text content with entities resolved and surrounding white space
    // dropped, or null when the element has none.
    XMLCSTR getText(int i = 0) const;
    // The first text of the element as written: entities resolved, white
    // space kept; null when the element has none.
    XMLCSTR getRawText() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl;
};

// Readers: each gives the default for a null text.
// xmltoi: a decimal int32 (surrounding blanks allowed); any other text, or a
// value outside int32, gives the default.
BREVANTO_CORE_EXPORT int xmltoi(XMLCSTR text, int defaultValue = 0);
BREVANTO_CORE_EXPORT XMLCSTR xmltoa(XMLCSTR text, XMLCSTR defaultValue = "");
// xmltob: "1", "t...", "T...", "y...", "Y..." read true; "0", "f...", "F...",
// "n...", "N..." read false; anything else gives the default.
BREVANTO_CORE_EXPORT char xmltob(XMLCSTR text, char defaultValue = 0);

// String lists: one <i>escaped item</i> per entry; fromXMLSL reads every
// child element's text back in order (an element without text is "").
BREVANTO_CORE_EXPORT void toXML(const QStringList& list, QTextStream& stream);
BREVANTO_CORE_EXPORT QStringList fromXMLSL(const XMLNode& node);

// Escapes & < > ' " (and tab, line feed, carriage return as character
// references, which a parser would otherwise change) for use inside an
// attribute or element text. The result lives in the tool's buffer until its
// next call or freeBuffer().
class BREVANTO_CORE_EXPORT ToXMLStringTool {
public:
    ToXMLStringTool();
    ~ToXMLStringTool();
    XMLCSTR toXML(XMLCSTR text);
    void freeBuffer();

private:
    QByteArray buffer;
};

// Base64 (standard alphabet, "=" padding). The decoded bytes belong to the
// tool until its next call or destruction; null with *error set on bad input.
class BREVANTO_CORE_EXPORT XMLParserBase64Tool {
public:
    XMLParserBase64Tool();
    ~XMLParserBase64Tool();
    unsigned char* decode(XMLCSTR text, int* length = nullptr, XMLError* error = nullptr);

private:
    QByteArray buffer;
};
