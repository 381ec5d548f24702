// The PRESCRIBE reader: the frame of the emulation readers around it, block
// mode one step per call, the reading of one command word and its dispatch.
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulations.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_frpo.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_work.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

bool KyoCall::Put(std::string_view text) {
    if (out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        return true;
    DebugInLogFile("Kyo Outbuffer full", 10);
    return false;
}

std::uint32_t SkipBlank(std::string_view text) {
    std::uint32_t n = 0;
    while (n < text.size() && static_cast<std::uint8_t>(text[n]) <= 32) ++n;
    return n;
}

std::uint32_t SkipToKommaOrSemiKol(std::string_view text) {
    std::uint32_t n = 0;
    while (n < text.size() && text[n] != ',' && text[n] != ';') ++n;
    return n;
}

std::uint32_t KyoSkipToSemicolon(const std::uint8_t* buffer, std::uint32_t start, std::uint32_t length) {
    std::uint32_t i = start;
    while (i < length && buffer[i] != '\n' && buffer[i] != ';') ++i;
    std::uint32_t n = i - start;
    if (i < length && buffer[i] == '\n') {
        ++n;
        ++i;
    }
    if (i < length && buffer[i] == ';') ++n;
    return n;
}

namespace {

// The plain forms of command numbers (a sign, up to 15 digits with a '.'
// among or around them) read without a C string: the digits are a whole
// number below 2^53 and the power of ten is exact, so their quotient is the
// correctly rounded value, the one the general reading gives. False for any
// other form, which the general reading takes.
bool PlainKyoNumber(const char* p, const char* end, float& value) {
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Past 15 digits the sum may wrap; the count turns such a number away.
    std::uint64_t digits = 0;
    const char* first = p;
    for (; p != end && static_cast<unsigned char>(*p - '0') <= 9; ++p)
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    std::size_t count = static_cast<std::size_t>(p - first), decimals = 0;
    if (p != end && *p == '.') {
        first = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') <= 9; ++p)
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        decimals = static_cast<std::size_t>(p - first);
        count += decimals;
    }
    // What follows the number is never read into it; without a digit (a
    // lone sign or point, a blank behind the sign) the general reading decides.
    if (count == 0 || count > 15) return false;
    double d = static_cast<double>(digits);
    if (decimals > 0) d /= kPowers[decimals];
    value = static_cast<float>(negative ? -d : d);
    return true;
}

}  // namespace

float ts_atof_kyo(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && static_cast<signed char>(*p) <= 32) ++p;
    if (float value = 0.0f; PlainKyoNumber(p, end, value)) return value;
    // An empty text may have no bytes at all to copy from: nothing is then
    // copied from a place that has them. (A test around the copy instead
    // made the plain numbers' path dearer.)
    char number[100];
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - p), sizeof number - 1);
    std::memcpy(number, n > 0 ? p : "", n);
    number[n] = '\0';
    return ts_atof(number);
}

float ts_fabs(float value) { return value < 0.0f ? -value : value; }

void KyoConsumeCommand(KyoCall& call) {
    // Inside the command whose ';' the reader found, that ';' ends it.
    if (call.commandStart <= call.pos && call.pos <= call.commandEnd) {
        call.pos = call.commandEnd + 1;
        return;
    }
    call.pos += KyoSkipToSemicolon(call.data, call.pos, call.length);
}

void KyoUnread(std::string_view bytes) {
    const std::span<const std::uint8_t> given(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!JobEmulationStage().Unread(kPrescribeSlot, given))
        LogF(10, "Kyo rest buffer full: %zu bytes dropped", bytes.size());
}

void KyoReadNext(KyoCall& call, std::string insert, std::string ccpy) {
    // Kept in the workspace: the frame takes the text after the call returns.
    KyoWork& work = KyoWorkspace();
    work.readNextInsert = std::move(insert);
    work.readNextCcpy = std::move(ccpy);
    call.out.PutReadNext(std::span(reinterpret_cast<const std::uint8_t*>(work.readNextInsert.data()),
                                   work.readNextInsert.size()));
    call.out.PutReadNext(std::span(reinterpret_cast<const std::uint8_t*>(work.readNextCcpy.data()),
                                   work.readNextCcpy.size()));
}

namespace {

using Handler = void (*)(KyoCall&);

// Read and dropped: the command up to and including its ';', no output.
void Dropped(KyoCall& call) { KyoConsumeCommand(call); }

void Exit(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    call.pos += SkipBlank(call.Rest());
    bool eForm = false, ended = false;
    if (call.Left() > 0 && call.data[call.pos] == ',') {
        ++call.pos;
        call.pos += SkipBlank(call.Rest());
        if (call.Left() > 0 && (call.data[call.pos] == 'E' || call.data[call.pos] == 'e')) {
            ++call.pos;
            eForm = true;
        }
    }
    call.pos += SkipBlank(call.Rest());
    if (call.Left() > 0 && call.data[call.pos] == ';') {
        ++call.pos;
        ended = true;
    }
    k.cPrescribeMode = 0;
    if (eForm && ended) {
        for (const std::uint8_t follower : {std::uint8_t{0x0F}, std::uint8_t{'\r'}, std::uint8_t{'\n'}}) {
            if (call.Left() > 0 && call.data[call.pos] == follower) ++call.pos;
        }
    }
    if (k.cSubState == 8) {
        // An open path is abandoned, its collected text not written.
        k.cSubState = 0;
        ts_free(k.pPathBuffer);
        k.pPathBuffer = nullptr;
        k.iPathBufferUsed = 0;
    }
    // The pattern back to solid, written once: every block ends with it.
    static const std::string solid = [] {
        std::string text;
        PclWriter(text).Colour().Pattern(kNoValue);
        return text;
    }();
    call.Put(solid);
    k.cSpacingAfterExit = 1;
}

struct Command {
    std::string_view name;
    Handler handler;
};

// The chain of commands in the order of their tests. Where one name begins
// another, the longer stands first. SCOL stands twice, as it always has; the
// second can no longer match.
// clang-format off
constexpr Command kCommands[] = {
    {"ACLI", KyoAcli},
    {"ALTF", KyoAltf},
    {"AMCR", KyoAmcr},
    {"ARC", KyoArc},
    {"BARC", KyoBarc},
    {"BLK", KyoBlk},
    {"BOX", KyoBox},
    {"CALL", KyoCallMacro},
    {"CASS", KyoCass},
    {"CCPY", KyoCcpy},
    {"CID", KyoCid},
    {"CIR", KyoCir},
    {"CLPR", Dropped},
    {"CLSP", KyoClsp},
    {"CMNT", KyoCmnt},
    {"COPY", KyoCopy},
    {"CPAL", KyoCpal},
    {"CPTH", KyoCpth},
    {"CSET", KyoCset},
    {"CTXT", KyoCtxt},
    // first character 'D' to 'M'
    {"DAF", KyoDaf},
    {"DAM", KyoDam},
    {"DAP", KyoDap},
    {"DELF", KyoDelf},
    {"DELM", KyoDelm},
    {"DPAT", KyoDpat},
    {"DRPA", KyoDrpa},
    {"DRP", KyoDrp},
    {"DUPX", KyoDupx},
    {"DXSD", Dropped},
    {"DXPG", KyoDxpg},
    {"DZP", KyoDzp},
    {"ENDM", Dropped},
    {"ENDP", Dropped},
    {"ENDR", Dropped},
    {"EXIT", Exit},
    {"FILL", KyoFill},
    {"FLAT", Dropped},
    {"FONT", KyoFont},
    {"FPAT", KyoFpat},
    {"FRPO", KyoFrpo},
    {"FSET", KyoFset},
    {"FTMD", KyoFtmd},
    {"GENF", KyoGenf},
    {"GPAT", KyoGpat},
    {"GRRD", KyoGrrd},
    {"INTL", KyoIntl},
    {"INV", KyoInv},
    {"JOBP", KyoJobp},
    {"JOBS", KyoJobs},
    {"JOBT", KyoJobt},
    {"JOB", KyoJob},
    {"JOG", KyoJog},
    {"LDFC", KyoLdfc},
    {"MAP", KyoMap},
    {"MCRO", KyoMcro},
    {"MLST", Dropped},
    {"MRPA", KyoMrpa},
    {"MRP", KyoMrp},
    {"MTYP", KyoMtyp},
    {"MZP", KyoMzp},
    // first character 'N' to 'R'
    {"NEWP", KyoNewp},
    {"PAGE", KyoPage},
    {"PAT", KyoPat},
    {"PCRP", KyoPcrp},
    {"PCZP", KyoPczp},
    {"PDIR", KyoPdir},
    {"PDRP", KyoPdrp},
    {"PDZP", KyoPdzp},
    {"PELP", KyoPelp},
    {"PMRP", KyoMrp},
    {"PMZP", KyoPmzp},
    {"PRBX", KyoPrbx},
    {"PSRC", KyoPsrc},
    {"RESL", KyoResl},
    {"RES", KyoRes},
    {"RGST", KyoRgst},
    {"RPF", KyoRpf},
    {"RPCS", KyoRpcs},
    {"RPG", KyoRpg},
    {"RPP", KyoRpp},
    {"RPU", KyoRpu},
    {"RTTX", KyoRttx},
    {"RTXT", KyoRtxt},
    {"RVCD", KyoRvcd},
    {"RVCL", KyoRvcl},
    {"RVRD", KyoRvrd},
    {"RWER", KyoRwer},
    // first character above 'R'
    {"SBM", KyoSbm},
    {"SCRC", KyoScrc},
    {"SFA", KyoSfa},
    {"SCAP", KyoScap},
    {"SCF", KyoScf},
    {"SCG", KyoScg},
    {"SCU", KyoScu},
    {"SCOL", KyoScol},
    {"SCPI", KyoScpi},
    {"SCCS", KyoSccs},
    {"SCOL", KyoScol},
    {"SCP", KyoScp},
    {"SCS", KyoScs},
    {"SDP", KyoSdp},
    {"SEM", KyoSem},
    {"SETF", KyoSetf},
    {"SFNT", KyoSfnt},
    {"SIMG", KyoSimg},
    {"SIMP", KyoSimp},
    {"SIR", Dropped},
    {"SLJN", KyoSljn},
    {"SLM", KyoSlm},
    {"SLPI", KyoSlpi},
    {"SLPP", Dropped},
    {"SMLT", KyoSmlt},
    {"SLS", KyoSls},
    {"SPAL", KyoSpal},
    {"SPD", KyoSpd},
    {"SPL", KyoSpl},
    {"SPO", KyoSpo},
    {"SPSZ", KyoSpsz},
    {"SPW", Dropped},
    {"SRM", Dropped},
    {"SRO", KyoSro},
    {"SSTK", Dropped},
    {"TOVARIN", KyoTovarin},
    {"STPL", KyoStpl},
    {"STAK", KyoStak},
    {"STM", KyoStm},
    {"STRK", KyoStrk},
    {"STR", KyoStr},
    {"SULP", Dropped},
    {"SVEG", Dropped},
    {"TEXT", KyoText},
    {"UNIT", KyoUnit},
    {"UOM", KyoUom},
    {"XBAR", KyoXbar},
    {"XBCP", KyoXbcp},
    {"XPAT", KyoXpat},
};
// clang-format on
static_assert(std::size(kCommands) == 137);

constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (name == kCommands[i].name) return i;
    return std::size(kCommands);
}
constexpr std::size_t kEntryD = IndexOf("DAF");
constexpr std::size_t kEntryN = IndexOf("NEWP");
constexpr std::size_t kEntryS = IndexOf("SBM");

// The entries a word can match, by its first two letters, in chain order
// from the entry its first letter starts the chain at: each command is found
// without testing the names of other beginnings. Every name is three or more
// capital letters, so a word that does not begin with two of them matches none.
struct Candidates {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 12> index{};
};

constexpr std::size_t EntryFor(char first) {
    return first > 'R' ? kEntryS : first > 'M' ? kEntryN : first > 'C' ? kEntryD : 0;
}

constexpr bool Capital(char c) { return c >= 'A' && c <= 'Z'; }

constexpr std::array<Candidates, 26 * 26> kByBeginning = [] {
    std::array<Candidates, 26 * 26> table{};
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const std::string_view name = kCommands[i].name;
        if (name.size() < 3 || !Capital(name[0]) || !Capital(name[1])) throw "a name that is not capital letters";
    }
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (std::size_t i = EntryFor(first); i < std::size(kCommands); ++i) {
            const std::string_view name = kCommands[i].name;
            if (name[0] != first) continue;
            Candidates& t = table[static_cast<std::size_t>(first - 'A') * 26 + static_cast<std::size_t>(name[1] - 'A')];
            if (t.count == t.index.size()) throw "too many commands with one beginning";
            t.index[t.count++] = static_cast<std::uint8_t>(i);
        }
    }
    return table;
}();

// Each name as the first eight bytes of a word that begins with it, and the
// mask of the bytes it takes: a name is tested in one comparison.
constexpr std::uint64_t EightBytes(std::string_view text) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size() && i < 8; ++i)
        word |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(text[i])) << (8 * i);
    return word;
}
struct NameBytes {
    std::uint64_t value;
    std::uint64_t mask;
};
constexpr std::array<NameBytes, std::size(kCommands)> kNameBytes = [] {
    std::array<NameBytes, std::size(kCommands)> table{};
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const std::string_view name = kCommands[i].name;
        if (name.size() > 8) throw "a name longer than eight bytes";
        table[i] = {EightBytes(name), name.size() == 8 ? ~0ull : (1ull << (8 * name.size())) - 1};
    }
    return table;
}();

// The candidates of each beginning one after another, each with its name's
// bytes, in the order of kByBeginning: a word's tests read one short run.
struct Entry {
    std::uint64_t value;
    std::uint64_t mask;
    Handler handler;
};
struct Run {
    std::uint8_t first = 0;
    std::uint8_t count = 0;
};
struct Entries {
    std::array<Entry, std::size(kCommands)> entry{};
    std::array<Run, 26 * 26> run{};
};
constexpr Entries kEntries = [] {
    Entries t{};
    std::size_t at = 0;
    for (std::size_t b = 0; b < kByBeginning.size(); ++b) {
        t.run[b] = {static_cast<std::uint8_t>(at), kByBeginning[b].count};
        for (std::uint8_t k = 0; k < kByBeginning[b].count; ++k) {
            const std::size_t i = kByBeginning[b].index[k];
            if (at == t.entry.size()) throw "more candidates than commands";
            t.entry[at++] = {kNameBytes[i].value, kNameBytes[i].mask, kCommands[i].handler};
        }
    }
    return t;
}();

// The handler of the first name in the chain that begins the word; null for
// an unknown word. The bytes behind the word are zero, so a name longer than
// the word never matches it.
Handler Dispatch(const char (&word)[16]) {
    if (!Capital(word[0]) || !Capital(word[1])) return nullptr;
    const Run r = kEntries.run[static_cast<std::size_t>(word[0] - 'A') * 26 + static_cast<std::size_t>(word[1] - 'A')];
    std::uint64_t bytes = 0;
    if constexpr (std::endian::native == std::endian::little) std::memcpy(&bytes, word, sizeof bytes);
    else bytes = EightBytes(std::string_view(word, 8));
    for (const Entry* e = kEntries.entry.data() + r.first, *end = e + r.count; e != end; ++e)
        if ((bytes & e->mask) == e->value) return e->handler;
    return nullptr;
}

// The letters a to z of the sixteen bytes made capitals, eight at a time;
// every other byte stays.
void UpperWord(char (&word)[16]) {
    for (std::size_t at = 0; at < sizeof word; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, word + at, sizeof w);
        const std::uint64_t low = w & (kKyoOnes * 0x7F);
        const std::uint64_t fromA = low + kKyoOnes * (0x80 - 'a');
        const std::uint64_t pastZ = low + kKyoOnes * (0x80 - 'z' - 1);
        const std::uint64_t small = fromA & ~pastZ & ~w & (kKyoOnes * 0x80);
        w ^= small >> 2;
        std::memcpy(word + at, &w, sizeof w);
    }
}

// Reads one command (sub-states 0 and 8, and those whose commands are not
// built yet).
void ReadCommand(KyoCall& call) {
    KYO& k = Kyo();
    while (call.Left() > 0) {
        const std::uint8_t c = call.data[call.pos];
        if (c == ' ' || c == '\r' || c == '\t' || c == 0 || (c == '\f' && k.cFormFeedMode != 1)) ++call.pos;
        else break;
    }
    if (call.Left() == 0) return;
    const std::uint8_t c = call.data[call.pos];
    if (c == '\f') {
        call.Put("\f");
        ++call.pos;
        return;
    }
    if (c == '\n' || c == ';') {
        ++call.pos;
        while (call.Left() > 0 && call.data[call.pos] == ' ') ++call.pos;
        return;
    }
    if (c == 0x1B) {
        k.cSubState = 3;
        ++call.pos;
        return;
    }
    // The command's ';' (the end of the data without one) and whether a CR
    // or LF stands before it, found eight bytes at a time.
    std::uint32_t end = call.pos;
    bool breaks = false, found = false;
#if defined(__SSE2__)
    {
        const __m128i semicolon = _mm_set1_epi8(';');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (; call.length - end >= 16; end += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(call.data + end));
            const auto semicolons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon)));
            const auto lineBreaks =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
            if (semicolons == 0) {
                breaks = breaks || lineBreaks != 0;
                continue;
            }
            const int bit = std::countr_zero(semicolons);
            breaks = breaks || (lineBreaks & ((1u << bit) - 1)) != 0;
            end += static_cast<std::uint32_t>(bit);
            found = true;
            break;
        }
    }
#endif
    if (std::endian::native == std::endian::little && !found) {
        // The lowest flag of each test is exact, so the first ';' is found
        // and a break flagged below it stands before it.
        for (; call.length - end >= 8; end += 8) {
            const std::uint64_t bytes = KyoWord(call.data + end);
            const std::uint64_t semicolon = KyoAnyEqual(bytes, ';');
            const std::uint64_t lineBreak = KyoAnyEqual(bytes, '\n') | KyoAnyEqual(bytes, '\r');
            if (semicolon == 0) {
                breaks = breaks || lineBreak != 0;
                continue;
            }
            const int bit = std::countr_zero(semicolon);
            breaks = breaks || (lineBreak & ((1ull << bit) - 1)) != 0;
            end += static_cast<std::uint32_t>(bit / 8);
            found = true;
            break;
        }
    }
    if (!found) {
        for (; end < call.length && call.data[end] != ';'; ++end)
            if (call.data[end] == '\n' || call.data[end] == '\r') breaks = true;
    }
    // A command the buffer ends inside of, behind others: it comes again at
    // the front of a filled buffer.
    if (end == call.length && !call.inputSpent && call.pos > 0) return;
    // The command stands without line breaks: each CR and LF up to its ';'
    // goes, the bytes before it move up one place.
    for (std::uint32_t i = call.pos; breaks && i < end; ++i) {
        if (call.data[i] == '\r' || call.data[i] == '\n') {
            std::uint8_t* work = call.Writable();
            std::memmove(work + call.pos + 1, work + call.pos, i - call.pos);
            ++call.pos;
        }
    }
    if (end < call.length) {
        call.commandStart = call.pos;
        call.commandEnd = end;
    }
    char word[16] = {};
    const std::uint32_t n = std::min<std::uint32_t>(10, call.Left());
    // Sixteen bytes at once where the data hold them; otherwise the bytes
    // behind the data stay zero, which no command name holds.
    if (call.Left() >= sizeof word) std::memcpy(word, call.data + call.pos, sizeof word);
    else std::memcpy(word, call.data + call.pos, n);
    UpperWord(word);
    const std::string_view w(word, n);
    if (w.size() >= 3 && w[0] == '!' && w[1] == k.cCommandChar && w[2] == '!') {
        // A block start inside a block goes, with the rest of its line.
        call.pos += 3;
        call.pos += KyoSkipToSemicolon(call.data, call.pos, call.length);
        return;
    }
    if (const Handler h = Dispatch(word)) {
        h(call);
        return;
    }
    KyoConsumeCommand(call);
    while (call.Left() > 0 && call.data[call.pos] == ' ') ++call.pos;
}

// Erase mode: whole blocks are dropped, only their EXIT is executed; a macro
// definition is passed over whole. False when an EXIT stands first and is
// read as a command.
bool EraseStep(KyoCall& call) {
    KYO& k = Kyo();
    auto word = [&](std::uint32_t i, std::string_view w) {
        return StartsNoCase(std::string_view(reinterpret_cast<const char*>(call.data) + i, 4), w);
    };
    std::uint32_t i = call.pos;
    for (; i + 5 <= call.length; ++i) {
        const std::uint8_t c = call.data[i];
        if (k.cEraseAll == 1) {
            if ((c == 'E' || c == 'e') && word(i, "EXIT")) {
                if (i == 0) return false;
                call.pos = i;
                return true;
            }
            if ((c == 'M' || c == 'm') && word(i, "MCRO")) {
                k.cEraseAll = 2;
                i += 3;
            }
        } else if ((c == 'E' || c == 'e') && word(i, "ENDM")) {
            k.cEraseAll = 1;
            i += 3;
        }
    }
    // The last bytes come again in front of the next buffer, so that a word
    // split between two is found; with no more input they go too.
    call.pos = (call.inputSpent || i == 0) ? call.length : i;
    return true;
}

void JeidaData(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t n = std::min(k.iJeidaBytesLeft, call.Left());
    std::uint32_t write = n;
    if (n == k.iJeidaBytesLeft) {
        // The zero bytes that end the block are not written; the first byte always is.
        while (write > 1 && call.data[call.pos + write - 1] == 0) --write;
    }
    if (k.pJeidaFile != nullptr && write > 0) std::fwrite(call.data + call.pos, 1, write, k.pJeidaFile);
    k.iJeidaBytesLeft -= n;
    call.pos += n;
    if (k.iJeidaBytesLeft == 0) {
        // The block is whole: back to PCL data.
        CloseKyoMacroFile(k.pJeidaFile);
        k.cPrescribeMode = 0;
    }
}

void WriteOut(KyoCall& call) {
    std::uint32_t end = call.pos;
    while (end < call.length && call.data[end] != ';') ++end;
    if (end < call.length) ++end;
    call.Put(std::string_view(reinterpret_cast<const char*>(call.data), end));
    call.Put("\r\n");
    call.pos = end;
}

// Sub-state 3: an escape sequence inside a block is dropped up to its final.
void DropEscape(KyoCall& call) {
    KYO& k = Kyo();
    bool first = true;
    while (call.Left() > 0) {
        const std::uint8_t c = call.data[call.pos++];
        if ((c >= 0x40 && c <= 0x5A) || (first && (c == '9' || c == '='))) {
            k.cSubState = 0;
            return;
        }
        first = false;
    }
}

}  // namespace

void KyoBlockStep(KyoCall& call) {
    KYO& k = Kyo();
    if (k.cEraseAll == 1 || k.cEraseAll == 2) {
        if (EraseStep(call)) return;
    } else if (k.iJeidaBytesLeft > 0) {
        JeidaData(call);
        return;
    }
    if (k.cWriteOut == 1) {
        call.pos += SkipBlank(call.Rest());
        if (call.Left() < 4 || !StartsNoCase(call.Rest(), "CALL")) {
            WriteOut(call);
            return;
        }
    } else if (k.cSkipGraphicsData == 1) {
        KyoSkipGraphicsData(call);
        return;
    }
    // Sub-state 0, the commands' own, has none of these steps.
    if (k.cSubState != 0) {
        // Raster rows are read before blanks are passed: the rest of a split
        // row goes on with its data bytes, whatever they are.
        if (k.cSubState == 2) {
            KyoRvrdRow(call);
            return;
        }
        if (k.cSubState == 30 || k.cSubState == 31) {
            KyoRasterRows(call);
            return;
        }
        if (KyoFontDataStep(call)) return;
        // A recording keeps the blanks in front of each command.
        if (k.cSubState == 1 && call.Left() > 0) {
            KyoRecordMacroStep(call);
            return;
        }
        if (k.cSubState == 20 && call.Left() > 0) {
            KyoRwerWriteStep(call);
            return;
        }
    }
    while (call.Left() > 0 && call.data[call.pos] == ' ') ++call.pos;
    if (call.Left() == 0) return;
    if (k.cSubState == 3) {
        DropEscape(call);
        return;
    }
    ReadCommand(call);
}

namespace {

// The call's work copy of its data, for the steps that change them.
constexpr std::size_t kWorkLength = std::tuple_size_v<decltype(KyoWork::workCopy)> - 1;

}  // namespace

std::uint8_t* KyoCall::Writable() {
    auto& work = KyoWorkspace().workCopy;
    if (data != work.data()) {
        std::memmove(work.data(), data, length);
        work[length] = 0;
        data = work.data();
    }
    return work.data();
}

std::uint32_t ConvertKyoData(std::span<const std::uint8_t> data, bool more, EmulationOutput& out) {
    const auto length = static_cast<std::uint32_t>(std::min(data.size(), kWorkLength));
    KyoCall call{data.data(), length, 0, out, !more};
    KYO& k = Kyo();
    if (k.cJobState == 1) {
        k.cJobState = 2;
        if (!Command_FileName.empty()) {
            if (!KyoFirstCallSettings(call)) {
                // Switched off by the settings: the data pass as they are.
                return out.Append(data.first(length)) ? length : 0;
            }
            // The init text goes first; the data follow at the next call.
            if (!out.Bytes().empty()) return 0;
        }
    }
    if (k.cPrescribeMode == 0) return KyoScanPcl(call);
    KyoBlockStep(call);
    if (call.pos == 0 && out.Bytes().empty()) {
        // Nothing read and nothing made: a byte goes, so the job never stops here.
        DebugInLogFile("Kyo: a byte dropped that no step could read", 100);
        call.pos = 1;
    }
    return call.pos;
}

namespace {

// The frame's conversion: data shorter than the caller's buffer are the end
// of the input.
std::uint32_t Convert(std::span<const std::uint8_t> data, EmulationOutput& out) {
    return ConvertKyoData(data, std::min(data.size(), kWorkLength) >= Kyo().iCallCapacity, out);
}

void ExitAtEnd() {
    if (Kyo().cJobState != 0) return;
    // The pages the auto macro has left are kept for the next job before the
    // reset forgets them (the job's end comes after it).
    if (Kyo().iAmcrValue > 0) StoreAMCRValueToFile();
    ExitKYO();
}

const EmulationMember kMember = {.firstLogLine = "Analyse KYO data stream",
                                 .internalError = "Interner Error GetNextKYO_DataFromInput",
                                 .outbufferError = "Interner Malloc Error Kyo Outbuffer",
                                 .exactPcl = false,
                                 .switchByte = [] { return &PrescribeParse().PRESCRIBE; },
                                 .exitAtEnd = &ExitAtEnd,
                                 .keepsSwitchAtEnd = false,
                                 .readSettings = nullptr,
                                 .convert = &Convert,
                                 .readerGoesStraightIn = [] { return KyoStateMade(); },
                                 .state = []() -> EmulationFrameState& { return Kyo().Reader; },
                                 .ready = [] { return KyoStateMade(); },
                                 .beginCall = [](std::uint32_t capacity, bool) { Kyo().iCallCapacity = capacity; },
                                 .slot = kPrescribeSlot,
                                 .readNextRefused = "Kyo rest buffer full: %u bytes dropped"};

}  // namespace

const EmulationMember* KyoMember() { return &kMember; }

std::uint32_t GetNextKYO_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                      std::uint32_t length) {
    return RunEmulationMember(kMember, source, buffer, capacity, length);
}

}  // namespace qor
