#pragma once
// The two binary interfaces between FastLoad and a library it loads: the
// input module (INMOD, entry point BLKEXIT) and the notify exit (entry point
// _dynamn). The companion library implements both; the local FastLoad
// stand-in calls both. This header is the one place where their layouts are
// written down, so the two sides cannot drift apart.
//
// The record body size differs by platform (64004 bytes on UNIX, 32004 on
// Windows); the brevanto_fastload_exits build target defines it, so include
// this header only through that target.
#include <cstddef>
#include <cstdint>

#ifndef BREVANTO_INMOD_BODY_SIZE
#error "link brevanto_fastload_exits: it defines BREVANTO_INMOD_BODY_SIZE"
#endif
// The companion defines this as its export attribute; everyone else only
// calls through function pointers and needs none.
#ifndef BREVANTO_EXIT_EXPORT
#define BREVANTO_EXIT_EXPORT
#endif

namespace fastload {

// ---------------------------------------------------------------------------
// Input module.
//
// FastLoad passes one InmodRecord. On entry `status` holds an InmodCode; on
// return it holds 0 for success or an error status (anything else), and
// BLKEXIT returns the same value. After code 0 or 1 a status of 0 with
// `length` > 0 means `body` holds a record of `length` bytes; `length` 0 means
// end of input. After codes 3 and 5 `length` is 0 and `body` is unused.

constexpr int32_t inmodBodySize = BREVANTO_INMOD_BODY_SIZE;

enum InmodCode : int32_t {
    inmodFirstCall = 0,        // initialise, then return the first record
    inmodNextRecord = 1,       // return the next record
    inmodClientRestart = 2,    // reposition to the last checkpoint, no record
    inmodCheckpoint = 3,       // checkpoint written: remember the position, no record
    inmodDatabaseRestart = 4,  // reposition to the last checkpoint, no record
    inmodJobEnd = 5,           // clean up
};

// Error statuses of the companion library. FastLoad treats every non-zero
// status alike; distinct values only make the stand-in's report clearer.
enum InmodStatus : int32_t {
    inmodOk = 0,
    inmodNoRing = 101,            // no notify initialisation opened a ring
    inmodHostGone = 102,          // the process that fills the ring has ended
    inmodBadSlot = 103,           // a slot of unknown kind, or a record of 0 bytes
    inmodRecordTooLarge = 104,    // the ring's records do not fit into the body
    inmodCannotReposition = 105,  // codes 2 and 4: a stream cannot go back
    inmodUnknownCode = 106,       // a code outside 0..5
    inmodInputClosed = 107,       // a record asked for after the job end call
    inmodInternalError = 108,     // a failure inside the library itself
};

struct InmodRecord {
    int32_t status;
    int32_t length;
    char body[inmodBodySize];
};
static_assert(offsetof(InmodRecord, status) == 0, "interface layout");
static_assert(offsetof(InmodRecord, length) == 4, "interface layout");
static_assert(offsetof(InmodRecord, body) == 8, "interface layout");

// ---------------------------------------------------------------------------
// Notify exit.
//
// FastLoad passes one NotifyMessage: the event code, four bytes that are
// always 0 (they keep the event data 8-byte aligned), then the data of that
// event at offset 8. Counts are 64-bit. Texts carry their byte length and are
// also terminated by a zero byte; a text longer than its capacity is cut to
// it (the length then tells the bytes kept). _dynamn returns 0 for success;
// anything else makes FastLoad end the job with return code 12. Exits answer
// 0 to events they do not know.

enum NotifyEvent : int32_t {
    notifyInitialize = 0,       // data.initialize: the NOTIFY statement's TEXT
    notifyFileOpen = 1,         // data.fileOpen: the input module's name
    notifyPhase1Begin = 2,      // data.phase1Begin: the target table's name
    notifyCheckpoint = 3,       // data.checkpoint: records read so far
    notifyPhase1End = 4,        // data.phase1End
    notifyPhase2Begin = 5,      // no data
    notifyPhase2End = 6,        // data.phase2End: records loaded
    notifyErrorTable1 = 7,      // data.errorTable1: rows in the first error table
    notifyErrorTable2 = 8,      // data.errorTable2: rows in the second error table
    notifyDatabaseRestart = 9,  // no data
    notifyCliError = 10,        // data.cliError: an error code
    notifyDatabaseError = 11,   // data.databaseError: the database's error code
    notifyExit = 12,            // data.exit: FastLoad's return code
};

// The TEXT string of the NOTIFY statement holds at most 80 bytes.
constexpr uint32_t notifyTextCapacity = 80;
// Object and file names.
constexpr uint32_t notifyNameCapacity = 1024;

struct NotifyText {
    uint32_t length;
    char text[notifyTextCapacity + 1];
};

struct NotifyName {
    uint32_t length;
    char name[notifyNameCapacity + 1];
};

struct NotifyCount {
    int64_t count;
};

struct NotifyPhase1End {
    int64_t recordsRead;
    int64_t recordsSkipped;
    int64_t recordsRejected;
    int64_t recordsSent;
};

struct NotifyCode {
    int32_t code;
};

struct NotifyMessage {
    int32_t event;
    int32_t reserved;
    union {
        NotifyText initialize;
        NotifyName fileOpen;
        NotifyName phase1Begin;
        NotifyCount checkpoint;
        NotifyPhase1End phase1End;
        NotifyCount phase2End;
        NotifyCount errorTable1;
        NotifyCount errorTable2;
        NotifyCode cliError;
        NotifyCode databaseError;
        NotifyCode exit;
    } data;
};
static_assert(offsetof(NotifyMessage, event) == 0, "interface layout");
static_assert(offsetof(NotifyMessage, data) == 8, "interface layout");
static_assert(offsetof(NotifyPhase1End, recordsSent) == 24, "interface layout");
static_assert(offsetof(NotifyText, text) == 4, "interface layout");
static_assert(offsetof(NotifyName, name) == 4, "interface layout");

// What _dynamn returns.
enum NotifyStatus : int32_t {
    notifyOk = 0,
    notifyInitFailed = 201,     // the TEXT names no usable ring
    notifyNoRing = 202,         // statistics without an initialised ring
    notifyInternalError = 203,  // a failure inside the library itself
};

using InmodEntry = int32_t (*)(InmodRecord*);
using NotifyEntry = int32_t (*)(NotifyMessage*);

constexpr const char* inmodEntryName = "BLKEXIT";
constexpr const char* notifyEntryName = "_dynamn";

}  // namespace fastload

extern "C" {
BREVANTO_EXIT_EXPORT int32_t BLKEXIT(fastload::InmodRecord* record);
BREVANTO_EXIT_EXPORT int32_t _dynamn(fastload::NotifyMessage* message);
}
