#pragma once
// The two binary interfaces between FastLoad and a library it loads: the
// input module (INMOD, entry point BLKEXIT) and the notify exit (entry point
// _dynamn). The companion library implements both; the local FastLoad
// stand-in calls both. Every size and offset below is Teradata's published
// one; where the pages are silent the line says so and the reading chosen.
//
// clang-format off
// Pages: [PS] FastLoad Reference "Programming Structure"; [IN] FastLoad
// Reference "Teradata FastLoad/INMOD Routine Interface"; [NE] FastLoad
// Reference "Teradata FastLoad/Notify Exit Routine Interface"; [NS] FastLoad
// Reference "NOTIFY" (Syntax); [FX] FastExport Reference "Teradata
// FastExport/Notify Exit Routine Interface" and its C structure
// FXNotifyExitParm ("Sample Notify Exit Routine", named by FastExport's
// "Programming Structure"); [TL] Parallel Transporter Reference "Load
// Operator Events". "-" marks what no page read gives, and the reading taken.
//
// | Fact                               | Published, or the reading taken                 | Page  |
// | ---------------------------------- | ----------------------------------------------- | ----- |
// | INMOD entry point                  | BLKEXIT, C on all workstation platforms         | PS    |
// | INMOD record                       | int Status @0; int RecordLength @4; body @8     | PS    |
// | INMOD body                         | char buffer[32004]; record 32012 bytes          | PS    |
// | INMOD body on UNIX                 | no size of its own: the one C structure holds   | PS    |
// |                                    | for every workstation platform, so 32004 here   |       |
// | INMOD status                       | 32-bit signed, both ways; codes 0 to 5 in       | IN    |
// | INMOD answer                       | 0 with a length: a record; length 0: the end;   | -     |
// |                                    | any other status: an error (ends with 12)       |       |
// | Notify entry point                 | _dynamn, one pointer to the structure           | NS    |
// | Notify structure                   | UInt32 Event @0, then at once the union @4      | FX    |
// | Its types                          | pointers 32-bit, every long 32-bit unsigned     | FX    |
// | Initialize (0), offsets in union   | VersionLen @0, VersionId[32] @4, UtilityId @36, | FX    |
// |                                    | UtilityNameLen @40, UtilityName[32] @44,        |       |
// |                                    | UserNameLen @76, UserName[64] @80,              |       |
// |                                    | UserStringLen @144, UserString[80] @148         |       |
// | User string                        | the NOTIFY TEXT, at most 80 characters          | NS    |
// | Events 0 to 12                     | initialize, file or INMOD open, phase 1 begin,  | TL FX |
// |                                    | checkpoint, phase 1 end, phase 2 begin, phase 2 |       |
// |                                    | end, error table 1, error table 2, database     |       |
// |                                    | restart, CLI error, database error, exit        |       |
// | File or INMOD open                 | sent once the DEFINE is processed               | NS    |
// | Counts and codes with EXIT         | 4-byte unsigned integers                        | NE FX |
// | Phase 1 end                        | - read, skipped, rejected, sent @4..@16, in the | -     |
// |                                    | order of our FastLoad notes (FastLoad's table   |       |
// |                                    | was not readable)                               |       |
// | EXIT64                             | 8-byte counters only in "the new event with 64" | NE    |
// | Codes of the 64 events             | 13 checkpoint, 14 phase 1 end, 15 phase 2 end   | TL    |
// | 64 events of the error tables      | - none: the error tables stay 4-byte events     | -     |
// | Layout of the 64 events            | - counts at the data's start @4, one after the  | -     |
// |                                    | other, unaligned ("followed at once")           |       |
// | EXITEON                            | large object names in events "with EON";        | NE    |
// |                                    | implies EXIT64                                  |       |
// | Codes of FastLoad's EON events     | - not given: the stand-in sends the events      | -     |
// |                                    | above; the companion ignores unknown codes      |       |
// | File and table name arrays         | - sizes not given: the stand-in sends at most   | -     |
// |                                    | 256 and 128 bytes; the companion reads neither  |       |
// | Byte order                         | - the caller's own: one process                 | -     |
// | Unknown event codes                | ignored; never end FastLoad abnormally          | NE    |
// | Non-zero answer of an exit         | - FastLoad reports it and ends with 12          | -     |
// clang-format on
#include <cstddef>
#include <cstdint>
#include <cstring>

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

constexpr int32_t inmodBodySize = 32004;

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
static_assert(sizeof(InmodRecord) == 32012, "interface layout");

// ---------------------------------------------------------------------------
// Notify exit.
//
// FastLoad passes one NotifyMessage: the event code, then at once the data of
// that event. Every member is 4-byte aligned (8-byte counts are byte arrays,
// read with loadCount64), so the data starts at offset 4 as published. Texts
// carry their byte length and no terminator; a length beyond its array is cut
// to it. _dynamn returns 0 for success; anything else makes FastLoad end the
// job with return code 12. Events an exit does not know are answered 0.

enum NotifyEvent : uint32_t {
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
    // Sent in place of 3, 4 and 6 when the NOTIFY statement says EXIT64 or
    // EXITEON.
    notifyCheckpoint64 = 13,  // data.checkpoint64
    notifyPhase1End64 = 14,   // data.phase1End64
    notifyPhase2End64 = 15,   // data.phase2End64
};

constexpr uint32_t notifyVersionCapacity = 32;
constexpr uint32_t notifyUtilityNameCapacity = 32;
constexpr uint32_t notifyUserNameCapacity = 64;
// The TEXT string of the NOTIFY statement holds at most 80 bytes.
constexpr uint32_t notifyTextCapacity = 80;
// Not published (see the table above): the stand-in's bounds.
constexpr uint32_t notifyFileNameCapacity = 256;
constexpr uint32_t notifyTableNameCapacity = 128;

struct NotifyInitialize {
    uint32_t versionLength;
    char versionId[notifyVersionCapacity];
    uint32_t utilityId;
    uint32_t utilityNameLength;
    char utilityName[notifyUtilityNameCapacity];
    uint32_t userNameLength;
    char userName[notifyUserNameCapacity];
    uint32_t userStringLength;
    char userString[notifyTextCapacity];
};

struct NotifyFileOpen {
    uint32_t nameLength;
    char name[notifyFileNameCapacity];
    uint32_t dummy;
};

struct NotifyTableName {
    uint32_t nameLength;
    char name[notifyTableNameCapacity];
};

struct NotifyCount {
    uint32_t count;
};

struct NotifyPhase1End {
    uint32_t recordsRead;
    uint32_t recordsSkipped;
    uint32_t recordsRejected;
    uint32_t recordsSent;
};

// An 8-byte unsigned count as it lies in the message: no alignment of its own.
using Count64 = unsigned char[8];

struct NotifyCount64 {
    Count64 count;
};

struct NotifyPhase1End64 {
    Count64 recordsRead;
    Count64 recordsSkipped;
    Count64 recordsRejected;
    Count64 recordsSent;
};

struct NotifyCode {
    uint32_t code;
};

struct NotifyMessage {
    uint32_t event;
    union {
        NotifyInitialize initialize;
        NotifyFileOpen fileOpen;
        NotifyTableName phase1Begin;
        NotifyCount checkpoint;
        NotifyPhase1End phase1End;
        NotifyCount phase2End;
        NotifyCount errorTable1;
        NotifyCount errorTable2;
        NotifyCode cliError;
        NotifyCode databaseError;
        NotifyCode exit;
        NotifyCount64 checkpoint64;
        NotifyPhase1End64 phase1End64;
        NotifyCount64 phase2End64;
    } data;
};
static_assert(alignof(NotifyMessage) == 4, "no member may widen the alignment");
static_assert(offsetof(NotifyMessage, event) == 0, "interface layout");
static_assert(offsetof(NotifyMessage, data) == 4, "interface layout");
static_assert(offsetof(NotifyInitialize, versionId) == 4, "interface layout");
static_assert(offsetof(NotifyInitialize, utilityId) == 36, "interface layout");
static_assert(offsetof(NotifyInitialize, utilityName) == 44, "interface layout");
static_assert(offsetof(NotifyInitialize, userNameLength) == 76, "interface layout");
static_assert(offsetof(NotifyInitialize, userStringLength) == 144, "interface layout");
static_assert(offsetof(NotifyInitialize, userString) == 148, "interface layout");
static_assert(sizeof(NotifyInitialize) == 228, "interface layout");
static_assert(offsetof(NotifyPhase1End, recordsSent) == 12, "interface layout");
static_assert(offsetof(NotifyPhase1End64, recordsSent) == 24, "interface layout");

inline uint64_t loadCount64(const Count64& bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

inline void storeCount64(Count64& bytes, uint64_t v) { std::memcpy(bytes, &v, sizeof v); }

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
