#pragma once
// Base class of every action. The virtual operations are declared in the
// order of the host's table; keep it.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <memory>

#include "host/core_export.h"
#include "host/global_parameters.h"
#include "host/one_row.h"
#include "host/row_pins.h"
#include "host/xml_node.h"

class BREVANTO_CORE_EXPORT ActionItem {
public:
    typedef bool (ActionItem::*RunFunction)();

    virtual const char* getTypeName() const = 0;
    virtual QStringList getAlternativeNames() const;
    virtual ActionItem* clone(GlobalParameters* gp);
    virtual void save(QTextStream& stream, const QString& text) = 0;
    virtual char open();
    virtual char close();
    virtual void setRunFunction();
    virtual void abort();
    virtual float computeCompletion() const;
    virtual bool completionIn2Pass() const;
    virtual char canRunInParallel(const QString& reason, bool* parallel);
    virtual char fullTableRequiredToComputeMetas(int pin, bool* required);
    virtual QString getHDFile(int pin, bool create);
    virtual uint64_t getHDTime() const;
    virtual void clearHDFile();
    virtual ~ActionItem();
    virtual ActionItem* createFromXML(XMLNode node, GlobalParameters* gp) = 0;

    // Writes "<TypeName idx='N' version='V'" followed by `text` (extra base
    // attributes, written as given) and leaves the tag open.
    void saveAI(QTextStream& stream, const QString& text, double version);
    int getIdx() const { return idx; }
    void setIdx(int i) { idx = i; }

    OneRow* getNextRowFromInPin(int pin);
    OneRow* getOutputRowForOutputPin(int pin);
    void setRowReadyForOutput(int pin);

    // Host side: wiring of pin 0 and the run call.
    void connectInputPin(int pin, RowSource* source);
    void connectOutputPin(int pin, RowSink* sink);
    // Calls the run function once and gives its answer (true: finished); true
    // when none is set.
    bool callRunFunction() { return runFunction ? (this->*runFunction)() : true; }

    GlobalParameters* globalParameters;
    RunFunction runFunction;
    char warningFlag;
    char errorFlag;
    // Scheduling hints; actions set them in their constructor (the host keeps
    // them but our console runs one action at a time).
    int32_t inputMode;
    int32_t outputMode;

protected:
    ActionItem(XMLNode node, GlobalParameters* gp);
    XMLNode node;

private:
    int idx;
    RowSource* inputSource;
    RowSink* outputSink;
    OneRow outputRow;
};
