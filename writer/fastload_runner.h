#pragma once
// FastLoad as the writer sees it: started with the script on its standard
// input, its output drained for as long as it runs, waited for, killed when
// the run is aborted, released at close. The writer starts the real child
// process (fastload_child.h); tests lend it one that runs in their own
// process.
//
// Threads: the worker thread starts, waits, reads the exit code and
// releases; stopOutputReader and kill may come from any thread (abort).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "writer/fastload_output_reader.h"
#include "writer/table_state.h"

// notTied: it started but could not be tied to the host (its job object), so
// it was ended before it ran.
enum class StartAnswer { started, notStarted, notTied };
enum class EndWait { ended, stopping };

class FastLoadRunner {
public:
    virtual ~FastLoadRunner() = default;

    // Starts `program` with `arguments`, hands it `script` on its standard
    // input followed by end of file, and starts draining its output. `script`
    // holds the password: it is wiped once written (in every QByteArray that
    // shares it). The process stays until release() also when FastLoad does
    // not start; *whyNot then says why. `output`: whether FastLoad's output is
    // logged when the reader stops.
    virtual StartAnswer start(const QString& program, const QStringList& arguments,
                              QByteArray script, FastLoadOutput output, QString* whyNot) = 0;
    // The load's target, for the notices about it; before start.
    virtual void setLoadTable(const QString& tableName) = 0;
    // The text hidden in FastLoad's output (the password); before start, which
    // lets it go.
    virtual void setHiddenText(const QString& text) = 0;
    // Waits, without any lock, in polls of `pollMs` until FastLoad has ended;
    // `stopping` is asked after each poll that timed out.
    virtual EndWait waitForEnd(uint32_t pollMs, const std::function<bool()>& stopping) = 0;
    // FastLoad was started and has ended by now; does not wait.
    virtual bool hasEnded() = 0;
    virtual void stopOutputReader() = 0;
    // What FastLoad's output said of the load's table; read once the reader
    // has stopped (empty while it runs).
    virtual FastLoadTableEvents tableEvents() const = 0;
    // After the reader has stopped and FastLoad has ended or been killed: the
    // lines it wrote after the reader's last read, for tableEvents.
    virtual void drainEndedOutput() = 0;
    // Read after the reader has stopped; -1 without a process.
    virtual int exitCode() = 0;
    virtual bool endedAbnormally() = 0;
    // Kills FastLoad if it runs (started and not yet ended).
    virtual void kill() = 0;
    // FastLoad was killed from here, so its exit code tells nothing of the load.
    virtual bool killedIt() const = 0;
    // Reaps and lets go of the process.
    virtual void release() = 0;

    // FastLoad was started in this run and not yet released.
    virtual bool started() const = 0;
    // The process is there (from start until release).
    virtual bool hasProcess() const = 0;
    virtual bool hasReader() const = 0;

protected:
    FastLoadRunner() = default;
    FastLoadRunner(const FastLoadRunner&) = default;
    FastLoadRunner& operator=(const FastLoadRunner&) = default;
};
