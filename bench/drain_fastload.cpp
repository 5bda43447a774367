#include "bench/drain_fastload.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fastload-sim/exits/exit_library.h"
#include "fastload-sim/script/statement_parser.h"
#include "fastload_exits/fastload_exits.h"

namespace bench {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "drain FastLoad: %s\n", message.c_str());
    std::printf("Highest return code encountered = '12'.\n");
    return 12;
}

}  // namespace

int runDrainFastLoad(const std::string& stagePath) {
    const std::string script((std::istreambuf_iterator<char>(std::cin)),
                             std::istreambuf_iterator<char>());
    std::FILE* stage = nullptr;
    std::vector<char> stageBuffer;
    if (!stagePath.empty()) {
        std::FILE* scriptFile = std::fopen((stagePath + ".script").c_str(), "wb");
        if (scriptFile == nullptr ||
            std::fwrite(script.data(), 1, script.size(), scriptFile) != script.size() ||
            std::fclose(scriptFile) != 0)
            return fail("cannot write " + stagePath + ".script");
        stage = std::fopen(stagePath.c_str(), "wb");
        if (stage == nullptr) return fail("cannot create " + stagePath);
        stageBuffer.resize(size_t{1} << 20);
        std::setvbuf(stage, stageBuffer.data(), _IOFBF, stageBuffer.size());
    }
    const fastloadsim::ParseResult parsed = fastloadsim::parseScript(script);
    if (!parsed.ok)
        return fail("syntax error in line " + std::to_string(parsed.errorLine) + ": " +
                    parsed.error);
    const fastloadsim::NotifyStatement* notifyStatement = nullptr;
    std::string inmodPath;
    for (const fastloadsim::Statement& s : parsed.statements) {
        if (const auto* n = std::get_if<fastloadsim::NotifyStatement>(&s.command))
            notifyStatement = n;
        if (const auto* d = std::get_if<fastloadsim::DefineStatement>(&s.command))
            if (!d->inmodPath.empty()) inmodPath = d->inmodPath;
    }
    if (notifyStatement == nullptr || notifyStatement->exitName.empty() || inmodPath.empty())
        return fail("the script names no notify exit or no input module");

    std::string error;
    fastloadsim::NotifyExit notify;
    if (!notify.open(notifyStatement->exitName, notifyStatement->level, notifyStatement->exitKind,
                     &error))
        return fail(error);
    if (notify.initialize(notifyStatement->text) != 0)
        return fail("the notify exit failed to initialise");
    fastloadsim::InputModule inputModule;
    if (!inputModule.open(inmodPath, &error)) return fail(error);
    notify.fileOpen(inmodPath);
    notify.phase1Begin("BENCH");

    auto record = std::make_unique<fastload::InmodRecord>();
    int64_t records = 0;
    unsigned char sink = 0;
    int32_t code = fastload::inmodFirstCall;
    for (;;) {
        const int32_t status = inputModule.call(code, record.get());
        if (status != 0) return fail("the input module returned status " + std::to_string(status));
        code = fastload::inmodNextRecord;
        if (record->length == 0) break;
        // Touch the record, as a loader would at least do.
        sink = static_cast<unsigned char>(sink ^ record->body[record->length - 1]);
        ++records;
        if (stage != nullptr) {
            const auto n = static_cast<uint32_t>(record->length);
            const unsigned char length[4] = {
                static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
            if (std::fwrite(length, 1, 4, stage) != 4 ||
                std::fwrite(record->body, 1, n, stage) != n)
                return fail("cannot write " + stagePath);
        }
    }
    if (stage != nullptr && std::fclose(stage) != 0) return fail("cannot write " + stagePath);
    notify.phase1End(records, 0, 0, records);
    notify.phase2Begin();
    notify.phase2End(records);
    notify.errorTable1(0);
    notify.errorTable2(0);
    if (inputModule.call(fastload::inmodJobEnd, record.get()) != 0)
        return fail("the job end call failed");
    notify.exit(0);
    std::printf("     Total Records Read = %lld (%u)\nHighest return code encountered = '0'.\n",
                static_cast<long long>(records), static_cast<unsigned>(sink & 0));
    return 0;
}

}  // namespace bench
