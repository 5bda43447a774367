#include "host/xml_node.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// How deep elements may nest. Action files nest a handful of levels; the bound
// keeps a hostile file from running recursive readers of the tree (ours, the
// host's, an action's) out of stack.
constexpr int maxElementDepth = 256;

// One parsed document, shared by every node taken from it. It is never changed
// after parsing, so nodes of one document may be read from several threads.
struct XmlDocument {
    pugi::xml_document document;
    // Texts with surrounding white space dropped, for the text nodes whose
    // value needs a shorter copy; the others are served from the document.
    std::unordered_map<pugi::xml_node_struct*, std::string> trimmedTexts;
    // The child elements of each element that has any, in document order:
    // actions read children by index in loops, and walking the siblings for
    // each index would make reading a long list cost the square of its length.
    std::unordered_map<pugi::xml_node_struct*, std::vector<pugi::xml_node_struct*>> childElements;

    // One pass over the tree, without recursion: the depth is what is checked
    // here. False with the offending node in *fault and the reason in *why.
    bool prepare(pugi::xml_node* fault, QString* why) {
        int depth = 1;
        pugi::xml_node node = document.first_child();
        while (node) {
            if (node.type() == pugi::node_element) {
                if (depth > maxElementDepth) {
                    *fault = node;
                    *why =
                        QStringLiteral("the elements nest more than %1 deep").arg(maxElementDepth);
                    return false;
                }
                if (!checkAttributes(node, why)) {
                    *fault = node;
                    return false;
                }
                const pugi::xml_node parent = node.parent();
                if (parent.type() == pugi::node_element)
                    childElements[parent.internal_object()].push_back(node.internal_object());
                if (node.first_child()) {
                    node = node.first_child();
                    ++depth;
                    continue;
                }
            } else if (isTextNode(node)) {
                trimText(node);
            }
            // On to the next node in document order.
            while (!node.next_sibling()) {
                node = node.parent();
                --depth;
                if (node.type() == pugi::node_document) return true;
            }
            node = node.next_sibling();
        }
        return true;
    }

    void trimText(const pugi::xml_node& text) {
        const char* value = text.value();
        const size_t length = std::strlen(value);
        if (length > 0 && isXmlSpace(value[length - 1])) {
            size_t begin = 0;
            size_t end = length;
            while (begin < end && isXmlSpace(value[begin])) ++begin;
            while (end > begin && isXmlSpace(value[end - 1])) --end;
            trimmedTexts.emplace(text.internal_object(), std::string(value + begin, end - begin));
        }
    }

    // An attribute given twice would be read as its first value and the
    // second dropped without a word; XML makes such a file not well-formed.
    static bool checkAttributes(const pugi::xml_node& element, QString* why) {
        const pugi::xml_attribute first = element.first_attribute();
        if (!first || !first.next_attribute()) return true;
        std::unordered_set<std::string_view> names;
        for (pugi::xml_attribute a = first; a; a = a.next_attribute()) {
            if (!names.insert(std::string_view(a.name())).second) {
                *why = QStringLiteral("the attribute \"%1\" is given twice in the element <%2>")
                           .arg(QString::fromUtf8(a.name()), QString::fromUtf8(element.name()));
                return false;
            }
        }
        return true;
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

namespace {

enum class DeclaredEncoding { utf8, latin1, other };

// What the XML declaration says of the bytes; UTF-8 when it says nothing.
// US-ASCII is read as UTF-8, of which it is a part.
DeclaredEncoding declaredEncoding(const pugi::xml_document& document, QString* name) {
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_declaration) continue;
        const pugi::xml_attribute encoding = child.attribute("encoding");
        if (!encoding) return DeclaredEncoding::utf8;
        *name = QString::fromUtf8(encoding.value());
        const QString n = name->toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
        if (n == QLatin1String("utf8") || n == QLatin1String("usascii") ||
            n == QLatin1String("ascii"))
            return DeclaredEncoding::utf8;
        if (n == QLatin1String("iso88591") || n == QLatin1String("latin1") ||
            n == QLatin1String("l1"))
            return DeclaredEncoding::latin1;
        return DeclaredEncoding::other;
    }
    return DeclaredEncoding::utf8;
}

}  // namespace

XMLNode XMLNode::parseString(const QByteArray& bytes, QString* error) {
    QByteArray utf8 = bytes;
    auto document = std::make_shared<xml_detail::XmlDocument>();
    // ws_pcdata_single keeps a text of blanks that is an element's only
    // content, so that a string list item " " reads back as it was written.
    // The declaration is kept to read the encoding it names.
    const unsigned options =
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration;
    const auto fail = [&](qsizetype offset, const QString& why) {
        if (error) *error = placeOf(utf8, offset) + QStringLiteral(": ") + why;
        return XMLNode();
    };
    // pugixml builds the tree in a loop, not by recursion, so depth costs it
    // no stack; the depth is bounded for the readers of the tree below.
    pugi::xml_parse_result result = document->document.load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()), options, pugi::encoding_utf8);
    if (result) {
        QString name;
        switch (declaredEncoding(document->document, &name)) {
            case DeclaredEncoding::utf8:
                break;
            case DeclaredEncoding::latin1:
                if (utf8.startsWith("\xEF\xBB\xBF"))
                    return fail(0,
                                QStringLiteral("the file begins with a UTF-8 byte order mark but "
                                               "declares the encoding \"%1\"")
                                    .arg(name));
                // Read again as the UTF-8 it stands for; lines and columns
                // are the same in both.
                utf8 = QString::fromLatin1(bytes).toUtf8();
                result = document->document.load_buffer(utf8.constData(),
                                                        static_cast<size_t>(utf8.size()), options,
                                                        pugi::encoding_utf8);
                break;
            case DeclaredEncoding::other:
                return fail(0, QStringLiteral("the file declares the encoding \"%1\"; action "
                                              "files are read in UTF-8 or ISO-8859-1 (save it "
                                              "as UTF-8)")
                                   .arg(name));
        }
    }
    if (!result)
        return fail(static_cast<qsizetype>(result.offset), QString::fromUtf8(result.description()));
    pugi::xml_node root = document->document.document_element();
    if (!root) return fail(utf8.size(), QStringLiteral("no element found"));
    pugi::xml_node fault;
    QString why;
    if (!document->prepare(&fault, &why))
        return fail(static_cast<qsizetype>(fault.offset_debug()), why);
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
    const auto& all = impl->document->childElements;
    const auto children = all.find(impl->node.internal_object());
    if (children == all.end() || static_cast<size_t>(i) >= children->second.size())
        return XMLNode();
    XMLNode node;
    node.impl = std::make_shared<Impl>(
        Impl{impl->document, pugi::xml_node(children->second[static_cast<size_t>(i)])});
    return node;
}

int XMLNode::nChildNode() const {
    if (!impl) return 0;
    const auto& all = impl->document->childElements;
    const auto children = all.find(impl->node.internal_object());
    return children == all.end() ? 0 : static_cast<int>(children->second.size());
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
