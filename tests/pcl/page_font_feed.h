// Page-format and font tests: escape sequences fed to one handler entry the
// way the collector hands them over. Each parameter letter is dispatched with
// the sequence collected so far, and the pass-unchanged tail writes a
// sequence that a handler let pass once its letter is upper case. Job output
// is captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "io/pcl_lexer.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor::test {

using Handler = EscEnd (*)(std::uint32_t, std::uint8_t);

inline const std::string E = "\x1B";

class SequenceFeed {
public:
    // Feeds the bytes of one sequence (beginning with ESC) to the handler.
    // Bytes left after the handler ended the collection are written as text.
    EscEnd Feed(const std::string& bytes, Handler handler) {
        PclParseFields& p = PclParse();
        p.EscSEQCount = 0;
        p.EscSEQ[0] = 0;
        p.EscActive = 1;
        p.EscConfirmed = 0;
        EscEnd last = EscEnd::Tail;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(bytes[i]);
            if (p.EscActive == 0) {
                AddOutString(1, &c, 1);
                continue;
            }
            p.EscSEQ[p.EscSEQCount++] = c;
            p.EscSEQ[p.EscSEQCount] = 0;
            if (!IsLetter(i, c)) continue;
            p.EscConfirmed = 1;
            last = handler(0, c);
            if (last == EscEnd::Tail && c < 'a') WriteCollected();
        }
        return last;
    }

    // The sequence a handler left in the collector.
    static std::string Collected() {
        return std::string(reinterpret_cast<const char*>(PclParse().EscSEQ), PclParse().EscSEQCount);
    }
    // The unread text of the refeed chain, and the kind of its first buffer.
    static std::string ReFeed() {
        std::string s;
        for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
            s.append(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
        return s;
    }
    static int ReFeedKind() { return BaseParse().ReFeedChain ? BaseParse().ReFeedChain->Kind : -1; }
    static void ClearReFeed() {
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }

    std::string Output() { return capture_.Text(); }

private:
    // A parameter or final letter: after ESC and the group, past the
    // parameter letter (or, after "(" and ")", any letter but a parameter
    // letter).
    static bool IsLetter(std::size_t i, std::uint8_t c) {
        const bool letter = (c >= '@' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter || i < 2) return false;
        if (i > 2) return true;
        const char group = static_cast<char>(PclParse().EscSEQ[1]);
        return (group == '(' || group == ')') && !kEscParameterLetters(c);
    }
    static void WriteCollected() {
        PclParseFields& p = PclParse();
        if (p.EscSEQCount > 0) {
            p.EscSEQ[0] = 27;
            AddOutString(1, p.EscSEQ, p.EscSEQCount);
        }
        p.EscSEQCount = 0;
        p.EscActive = 0;
    }

    OutputCapture capture_;
};

}  // namespace qor::test
