#include "host/xml_node.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isTextNode(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

bool isBlankText(const char* text) {
    for (; *text; ++text)
        if (!isXmlSpace(*text)) return false;
    return true;
}

// 1-based line and column (in characters) of a byte offset in UTF-8 text.
QString placeOf(const QByteArray& utf8, qsizetype offset) {
    if (offset < 0) offset = 0;
    if (offset > utf8.size()) offset = utf8.size();
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

}  // namespace

namespace xml_detail {

// One parsed document, shared by every node taken from it. It is never changed
// after parsing, so nodes of one document may be read from several threads.
struct XmlDocument {
    pugi::xml_document document;
    // Texts with surrounding white space dropped, for the text nodes whose
    // value needs a shorter copy; the others are served from the document.
    std::unordered_map<pugi::xml_node_struct*, std::string> trimmedTexts;

    void prepareTexts(const pugi::xml_node& parent) {
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                prepareTexts(child);
            } else if (isTextNode(child)) {
                const char* value = child.value();
                const size_t length = std::strlen(value);
                if (length > 0 && isXmlSpace(value[length - 1])) {
                    size_t begin = 0;
                    size_t end = length;
                    while (begin < end && isXmlSpace(value[begin])) ++begin;
                    while (end > begin && isXmlSpace(value[end - 1])) --end;
                    trimmedTexts.emplace(child.internal_object(),
                                         std::string(value + begin, end - begin));
                }
            }
        }
    }
};

}  // namespace xml_detail

struct XMLNode::Impl {
    std::shared_ptr<xml_detail::XmlDocument> document;
    pugi::xml_node node;
};

namespace {

// The i-th child text node that holds more than white space.
pugi::xml_node nthText(const pugi::xml_node& element, int index) {
    int seen = 0;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (!isTextNode(child) || isBlankText(child.value())) continue;
        if (seen++ == index) return child;
    }
    return pugi::xml_node();
}

}  // namespace

XMLNode::XMLNode() = default;
XMLNode::XMLNode(const XMLNode& other) = default;
XMLNode& XMLNode::operator=(const XMLNode& other) = default;
XMLNode::~XMLNode() = default;

XMLNode XMLNode::emptyNode() { return XMLNode(); }

XMLNode XMLNode::parseString(const QByteArray& utf8, QString* error) {
    auto document = std::make_shared<xml_detail::XmlDocument>();
    // ws_pcdata_single keeps a text of blanks that is an element's only
    // content, so that a string list item " " reads back as it was written.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = document->document.load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()), options, pugi::encoding_utf8);
    if (!result) {
        if (error)
            *error = placeOf(utf8, static_cast<qsizetype>(result.offset)) + QStringLiteral(": ") +
                     QString::fromUtf8(result.description());
        return XMLNode();
    }
    pugi::xml_node root = document->document.document_element();
    if (!root) {
        if (error) *error = placeOf(utf8, utf8.size()) + QStringLiteral(": no element found");
        return XMLNode();
    }
    document->prepareTexts(document->document);
    XMLNode node;
    node.impl = std::make_shared<Impl>(Impl{std::move(document), root});
    if (error) error->clear();
    return node;
}

XMLNode XMLNode::parseFile(const QString& path, QString* error) {
    if (QFileInfo(path).isDir()) {
        if (error) *error = QStringLiteral("cannot read the file: it is a directory");
        return XMLNode();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read the file: ") + file.errorString();
        return XMLNode();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("cannot read the file: ") + file.errorString();
        return XMLNode();
    }
    return parseString(bytes, error);
}

bool XMLNode::isEmpty() const { return !impl; }

XMLCSTR XMLNode::getName() const { return impl ? impl->node.name() : nullptr; }

XMLCSTR XMLNode::getAttribute(XMLCSTR name, int* /*index*/) const {
    if (!impl || name == nullptr) return nullptr;
    const pugi::xml_attribute attribute = impl->node.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

QStringList XMLNode::attributeNames() const {
    QStringList names;
    if (!impl) return names;
    for (const pugi::xml_attribute& attribute : impl->node.attributes())
        names << QString::fromUtf8(attribute.name());
    return names;
}

XMLNode XMLNode::getChildNode(XMLCSTR name, int* /*index*/) const {
    if (!impl || name == nullptr) return XMLNode();
    const pugi::xml_node child = impl->node.child(name);
    if (!child) return XMLNode();
    XMLNode node;
    node.impl = std::make_shared<Impl>(Impl{impl->document, child});
    return node;
}

XMLNode XMLNode::getChildNode(int i) const {
    if (!impl || i < 0) return XMLNode();
    int seen = 0;
    for (pugi::xml_node child = impl->node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (seen++ == i) {
            XMLNode node;
            node.impl = std::make_shared<Impl>(Impl{impl->document, child});
            return node;
        }
    }
    return XMLNode();
}

int XMLNode::nChildNode() const {
    if (!impl) return 0;
    int count = 0;
    for (pugi::xml_node child = impl->node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) ++count;
    return count;
}

XMLCSTR XMLNode::getText(int i) const {
    if (!impl) return nullptr;
    const pugi::xml_node text = nthText(impl->node, i);
    if (!text) return nullptr;
    const auto trimmed = impl->document->trimmedTexts.find(text.internal_object());
    if (trimmed != impl->document->trimmedTexts.end()) return trimmed->second.c_str();
    const char* value = text.value();
    while (isXmlSpace(*value)) ++value;
    return value;
}

XMLCSTR XMLNode::getRawText() const {
    if (!impl) return nullptr;
    for (pugi::xml_node child = impl->node.first_child(); child; child = child.next_sibling())
        if (isTextNode(child)) return child.value();
    return nullptr;
}

int xmltoi(XMLCSTR text, int defaultValue) {
    if (text == nullptr) return defaultValue;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isXmlSpace(*begin)) ++begin;
    while (end > begin && isXmlSpace(end[-1])) --end;
    if (begin < end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    int value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || begin == end) return defaultValue;
    return value;
}

XMLCSTR xmltoa(XMLCSTR text, XMLCSTR defaultValue) { return text ? text : defaultValue; }

char xmltob(XMLCSTR text, char defaultValue) {
    if (text == nullptr) return defaultValue;
    if (std::strcmp(text, "1") == 0) return 1;
    if (std::strcmp(text, "0") == 0) return 0;
    switch (text[0]) {
        case 't':
        case 'T':
        case 'y':
        case 'Y':
            return 1;
        case 'f':
        case 'F':
        case 'n':
        case 'N':
            return 0;
        default:
            return defaultValue;
    }
}

namespace {

// Appends `text` escaped for element text and attribute values alike. Tab,
// line feed and carriage return become character references: a parser turns
// them into blanks inside attributes and "\r\n" into "\n" in text otherwise.
void appendEscaped(QByteArray& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '\'':
                out.append("&apos;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\t':
                out.append("&#9;");
                break;
            case '\n':
                out.append("&#10;");
                break;
            case '\r':
                out.append("&#13;");
                break;
            default:
                out.append(*p);
        }
    }
}

}  // namespace

void toXML(const QStringList& list, QTextStream& stream) {
    QByteArray escaped;
    for (const QString& item : list) {
        escaped.clear();
        appendEscaped(escaped, item.toUtf8().constData());
        stream << "<i>" << QString::fromUtf8(escaped) << "</i>";
    }
}

QStringList fromXMLSL(const XMLNode& node) {
    QStringList list;
    const int count = node.nChildNode();
    for (int i = 0; i < count; ++i) {
        // The item as written, blanks included: getText would trim it.
        const XMLCSTR text = node.getChildNode(i).getRawText();
        list << QString::fromUtf8(text ? text : "");
    }
    return list;
}

ToXMLStringTool::ToXMLStringTool() = default;
ToXMLStringTool::~ToXMLStringTool() = default;

XMLCSTR ToXMLStringTool::toXML(XMLCSTR text) {
    buffer.resize(0);
    if (text != nullptr) appendEscaped(buffer, text);
    return buffer.constData();
}

void ToXMLStringTool::freeBuffer() { buffer = QByteArray(); }

XMLParserBase64Tool::XMLParserBase64Tool() = default;
XMLParserBase64Tool::~XMLParserBase64Tool() = default;

unsigned char* XMLParserBase64Tool::decode(XMLCSTR text, int* length, XMLError* error) {
    const auto fail = [&]() -> unsigned char* {
        buffer = QByteArray();
        if (length) *length = 0;
        if (error) *error = eXMLErrorBase64Decode;
        return nullptr;
    };
    if (text == nullptr) return fail();
    const QByteArray encoded(text);
    // Qt accepts a missing "=" padding; the stored form always carries it.
    if (encoded.size() % 4 != 0) return fail();
    QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return fail();
    buffer = std::move(result.decoded);
    if (length) *length = static_cast<int>(buffer.size());
    if (error) *error = eXMLErrorNone;
    return reinterpret_cast<unsigned char*>(buffer.data());
}
