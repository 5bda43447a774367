#include "host/action_item.h"

#include <charconv>

ActionItem::ActionItem(XMLNode node, GlobalParameters* gp)
    : globalParameters(gp),
      runFunction(nullptr),
      warningFlag(0),
      errorFlag(0),
      inputMode(0),
      outputMode(0),
      node(node),
      idx(xmltoi(node.getAttribute("idx"), 0)),
      inputSource(nullptr),
      outputSink(nullptr) {}

ActionItem::~ActionItem() = default;

QStringList ActionItem::getAlternativeNames() const { return QStringList(); }

ActionItem* ActionItem::clone(GlobalParameters* gp) {
    // Settings are fixed at construction, so the element they came from makes
    // an equal action.
    ActionItem* copy = createFromXML(node, gp);
    if (copy) copy->setIdx(idx);
    return copy;
}

char ActionItem::open() { return 0; }

char ActionItem::close() { return 0; }

void ActionItem::setRunFunction() {}

void ActionItem::abort() {}

float ActionItem::computeCompletion() const { return 0.0f; }

bool ActionItem::completionIn2Pass() const { return false; }

char ActionItem::canRunInParallel(const QString& /*reason*/, bool* parallel) {
    if (parallel) *parallel = false;
    return 0;
}

char ActionItem::fullTableRequiredToComputeMetas(int /*pin*/, bool* required) {
    if (required) *required = false;
    return 0;
}

QString ActionItem::getHDFile(int /*pin*/, bool /*create*/) { return QString(); }

uint64_t ActionItem::getHDTime() const { return 0; }

void ActionItem::clearHDFile() {}

void ActionItem::saveAI(QTextStream& stream, const QString& text, double version) {
    // Shortest fixed-point text that reads back as the same double: 2.08 is
    // written "2.08", never "2.0800000000000001".
    char digits[400];
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, version, std::chars_format::fixed);
    const QString versionText =
        QString::fromLatin1(digits, r.ec == std::errc() ? r.ptr - digits : 0);
    stream << '<' << getTypeName() << " idx='" << QString::number(idx) << "' version='"
           << versionText << '\'' << text;
}

OneRow* ActionItem::getNextRowFromInPin(int pin) {
    if (pin != 0 || inputSource == nullptr) return nullptr;
    return inputSource->nextRow();
}

OneRow* ActionItem::getOutputRowForOutputPin(int pin) { return pin == 0 ? &outputRow : nullptr; }

void ActionItem::setRowReadyForOutput(int pin) {
    if (pin == 0 && outputSink != nullptr) outputSink->rowReady(outputRow);
}

void ActionItem::connectInputPin(int pin, RowSource* source) {
    if (pin == 0) inputSource = source;
}

void ActionItem::connectOutputPin(int pin, RowSink* sink) {
    if (pin == 0) outputSink = sink;
}
