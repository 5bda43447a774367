#pragma once
// Tiny host for writer tests: rows in, rows out, log entries captured, and a
// pipeline run the way the host runs one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/action_item.h"
#include "host/main_ui.h"
#include "host/one_row.h"
#include "host/row_pins.h"
#include "writer/teradata_writer.h"

namespace testing_support {

struct LogEntry {
    int level;
    QString text;
};

// Captures every log entry for the life of the object.
class LogCapture {
public:
    LogCapture() {
        MainUI::setLogSink([this](int level, const QString& text) {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back({level, text});
        });
    }
    ~LogCapture() { MainUI::resetLogSink(); }
    std::vector<LogEntry> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::vector<QString> at(int level) {
        std::vector<QString> out;
        for (const auto& e : all())
            if (e.level == level) out.push_back(e.text);
        return out;
    }
    bool contains(int level, const QString& part) {
        for (const auto& e : all())
            if (e.level == level && e.text.contains(part)) return true;
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
    }
    QString joined() {
        QString s;
        for (const auto& e : all())
            s += QString::number(e.level) + QStringLiteral(": ") + e.text + '\n';
        return s;
    }

private:
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

// Column kinds for rows made in tests.
enum class Kind { text, integer, floating };

struct Column {
    QString name;
    Kind kind;
};

// A cell value in tests: missing, text, integer or float.
struct Value {
    enum Type { missing, text, integer, floating } type = missing;
    QString s;
    uint32_t u = 0;
    double d = 0;
    static Value none() { return {}; }
    static Value str(const QString& v) {
        Value x;
        x.type = text;
        x.s = v;
        return x;
    }
    static Value num(uint32_t v) {
        Value x;
        x.type = integer;
        x.u = v;
        return x;
    }
    static Value dbl(double v) {
        Value x;
        x.type = floating;
        x.d = v;
        return x;
    }
};

inline std::unique_ptr<OneRow> makeRow(const std::vector<Column>& columns,
                                       const std::vector<Value>& values) {
    auto row = std::make_unique<OneRow>();
    row->setNumberOfColumns(static_cast<int>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        row->setColName(c, columns[i].name);
        const int meta = columns[i].kind == Kind::integer    ? 75
                         : columns[i].kind == Kind::floating ? 70
                                                             : 83;
        row->setMetaType(c, MetaInfo(meta, -1));
        const Value& v = values[i];
        switch (v.type) {
            case Value::missing:
                row->setMissingCell(c);
                break;
            case Value::text:
                row->setTextCell(c, v.s);
                break;
            case Value::integer:
                row->setIntCell(c, v.u);
                break;
            case Value::floating:
                row->setFloatCell(c, v.d);
                break;
        }
    }
    return row;
}

class VectorSource : public RowSource {
public:
    std::vector<std::unique_ptr<OneRow>> rows;
    size_t next = 0;
    OneRow* nextRow() override { return next < rows.size() ? rows[next++].get() : nullptr; }
    bool exhausted() const { return next >= rows.size(); }
};

// Copies what it keeps: the cells may change after the call. The status cell
// refers to one integer that holds the row's final code only once the run
// function has returned for that row, so it is read then (settle()).
class CollectingSink : public RowSink {
public:
    struct Row {
        QStringList names;
        QStringList texts;
        int status;
    };
    std::vector<Row> rows;
    void rowReady(const OneRow& row) override {
        Row r;
        QString buffer;
        for (int i = 0; i + 1 < row.nCol; ++i) {
            r.names << row.getColName(i);
            r.texts << row.col(i, buffer);
        }
        r.names << row.getColName(row.nCol - 1);
        r.status = -1;
        statusCell = row.cols[row.nCol - 1];
        rows.push_back(r);
    }
    // Called after each run-function call.
    void settle() {
        if (statusCell == nullptr) return;
        uint32_t status;
        std::memcpy(&status, statusCell, 4);
        rows.back().status = static_cast<int>(status);
        rows.back().texts << QString::number(status);
        statusCell = nullptr;
    }
    std::vector<int> statuses() const {
        std::vector<int> s;
        for (const auto& r : rows) s.push_back(r.status);
        return s;
    }

private:
    const char* statusCell = nullptr;
};

// Writes an executable shell script at `path` (its folder made as needed),
// such as one that stands in for FastLoad.
inline QString writeShellScript(const QString& path, const QString& body) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

inline std::unique_ptr<TeradataWriter> makeWriter(const QByteArray& xml, GlobalParameters* gp) {
    QString error;
    XMLNode node = XMLNode::parseString(xml, &error);
    return std::make_unique<TeradataWriter>(node, gp);
}

struct RunResult {
    bool openRefused = false;
    int runCalls = 0;
};

// Runs the pipeline as the host does: open, the run function until it answers
// true (under pass-through while rows remain), close.
inline RunResult runPipeline(TeradataWriter& writer, VectorSource& source, CollectingSink& sink,
                             GlobalParameters& gp) {
    RunResult result;
    writer.connectInputPin(0, &source);
    writer.connectOutputPin(0, &sink);
    writer.setRunFunction();
    if (writer.open()) {
        result.openRefused = true;
    } else {
        for (;;) {
            ++result.runCalls;
            const bool done = writer.callRunFunction();
            sink.settle();
            if (done && !(gp.passThroughOnly && !source.exhausted() &&
                          gp.runState.load() == GlobalParameters::runStateRunning))
                break;
        }
    }
    writer.close();
    return result;
}

}  // namespace testing_support
