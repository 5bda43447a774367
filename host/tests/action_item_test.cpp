#include "host/action_item.h"

#include <gtest/gtest.h>

#include <QTextStream>
#include <vector>

#include "host/global_parameters.h"

namespace {

// A tiny action: passes each input row on with one status column that holds
// the row's number, and answers true at the end of input.
class FakeAction : public ActionItem {
public:
    FakeAction(XMLNode node, GlobalParameters* gp) : ActionItem(node, gp) {}
    const char* getTypeName() const override { return "FakeAction"; }
    void save(QTextStream& stream, const QString& text) override {
        saveAI(stream, text, 2.08);
        stream << "/>";
    }
    ActionItem* createFromXML(XMLNode node, GlobalParameters* gp) override {
        return new FakeAction(node, gp);
    }
    void setRunFunction() override { runFunction = static_cast<RunFunction>(&FakeAction::runRow); }

    bool runRow() {
        OneRow* row = getNextRowFromInPin(0);
        if (row == nullptr) return true;
        OneRow* out = getOutputRowForOutputPin(0);
        out->copyFrom(*row);
        out->setNumberOfColumns(row->nCol + 1);
        out->setMetaType(row->nCol, MetaInfo(MetaInfo::Integer, -1));
        out->getAllColForWrite()[row->nCol] = reinterpret_cast<char*>(&status);
        for (int i = 0; i < row->nCol; ++i) out->getAllColForWrite()[i] = row->cols[i];
        setRowReadyForOutput(0);
        ++status;
        return false;
    }
    uint32_t status = 0;
};

class ListSource : public RowSource {
public:
    explicit ListSource(const QStringList& values) : values(values) {
        row.setNumberOfColumns(1);
        row.setColName(0, "V");
    }
    OneRow* nextRow() override {
        if (next >= values.size()) return nullptr;
        row.setTextCell(0, values[next++]);
        return &row;
    }
    QStringList values;
    qsizetype next = 0;
    OneRow row;
};

class TextSink : public RowSink {
public:
    void rowReady(const OneRow& row) override {
        QString line;
        for (int i = 0; i < row.nCol; ++i) line += (i ? "," : "") + row.col(i, buffer);
        lines << line;
    }
    QStringList lines;
    QString buffer;
};

XMLNode element(const char* xml) {
    QString error;
    return XMLNode::parseString(QByteArray(xml), &error);
}

TEST(ActionItem, PinsCarryRowsThroughTheRunFunction) {
    FakeAction action(element("<FakeAction idx='3'/>"), nullptr);
    EXPECT_TRUE(action.callRunFunction()) << "without a run function the action is finished";
    ListSource source({"a", "b", "c"});
    TextSink sink;
    action.connectInputPin(0, &source);
    action.connectOutputPin(0, &sink);
    action.setRunFunction();
    int calls = 0;
    while (!action.callRunFunction()) ++calls;
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sink.lines, (QStringList{"a,0", "b,1", "c,2"}));
}

TEST(ActionItem, UnconnectedAndOtherPinsGiveNothing) {
    FakeAction action(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(action.getNextRowFromInPin(0), nullptr);
    EXPECT_EQ(action.getOutputRowForOutputPin(1), nullptr);
    EXPECT_NE(action.getOutputRowForOutputPin(0), nullptr);
    action.setRowReadyForOutput(0);  // no sink: nothing happens
    ListSource source({"x"});
    action.connectInputPin(1, &source);
    EXPECT_EQ(action.getNextRowFromInPin(0), nullptr);
    action.connectInputPin(0, &source);
    EXPECT_EQ(action.getNextRowFromInPin(1), nullptr);
    EXPECT_NE(action.getNextRowFromInPin(0), nullptr);
}

TEST(ActionItem, BaseStateAndIndex) {
    GlobalParameters gp;
    struct Case {
        const char* xml;
        int idx;
    };
    for (const Case& c : {Case{"<FakeAction idx='12'/>", 12}, Case{"<FakeAction/>", 0},
                          Case{"<FakeAction idx='x'/>", 0}, Case{"<FakeAction idx='-4'/>", -4}}) {
        FakeAction action(element(c.xml), &gp);
        EXPECT_EQ(action.getIdx(), c.idx) << c.xml;
        EXPECT_EQ(action.globalParameters, &gp);
        EXPECT_EQ(action.errorFlag, 0);
        EXPECT_EQ(action.warningFlag, 0);
        EXPECT_EQ(action.runFunction, nullptr);
    }
    FakeAction fromEmpty(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(fromEmpty.getIdx(), 0);
    EXPECT_EQ(fromEmpty.globalParameters, nullptr);
}

TEST(ActionItem, SaveAiWritesTheOpeningTagLeftOpen) {
    struct Case {
        double version;
        const char* expected;
    };
    for (const Case& c : {Case{2.08, "<FakeAction idx='5' version='2.08' a='1'/>"},
                          Case{1.0, "<FakeAction idx='5' version='1' a='1'/>"},
                          Case{0.1, "<FakeAction idx='5' version='0.1' a='1'/>"}}) {
        FakeAction action(element("<FakeAction idx='5'/>"), nullptr);
        QString text;
        {
            QTextStream stream(&text);
            action.saveAI(stream, " a='1'", c.version);
            stream << "/>";
        }
        EXPECT_EQ(text, QLatin1String(c.expected));
    }
}

TEST(ActionItem, CloneBuildsFromTheSameElement) {
    GlobalParameters gp;
    FakeAction action(element("<FakeAction idx='9'/>"), nullptr);
    std::unique_ptr<ActionItem> copy(action.clone(&gp));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getIdx(), 9);
    EXPECT_EQ(copy->globalParameters, &gp);
}

TEST(ActionItem, DefaultOperationsAnswerNeutrally) {
    FakeAction action(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(action.open(), 0);
    EXPECT_EQ(action.close(), 0);
    action.abort();
    bool flag = true;
    EXPECT_EQ(action.canRunInParallel(QString(), &flag), 0);
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(action.fullTableRequiredToComputeMetas(0, &flag), 0);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(action.getAlternativeNames().isEmpty());
    EXPECT_TRUE(action.getHDFile(0, false).isEmpty());
    EXPECT_EQ(action.getHDTime(), 0u);
}

TEST(GlobalParameters, CanWriteDbFollowsThePolicy) {
    GlobalParameters gp;
    EXPECT_EQ(gp.runState.load(), GlobalParameters::runStateRunning);
    EXPECT_EQ(gp.passThroughOnly, 0);
    EXPECT_EQ(gp.plainTextPasswords, 0);
    QString reason = "untouched";
    EXPECT_EQ(gp.canWriteDB(&reason), 5);
    EXPECT_EQ(reason, QStringLiteral("untouched"));
    gp.allowDatabaseWrites = false;
    gp.refusalMessage = "not today";
    EXPECT_EQ(gp.canWriteDB(&reason), 0);
    EXPECT_EQ(reason, QStringLiteral("not today"));
    EXPECT_EQ(gp.canWriteDB(nullptr), 0);
}

}  // namespace
