// Fields of the state records owned by job input and output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"
#include "io/io_state.h"

namespace qor {

struct DataBuffer;
struct PortStruct;
struct FF_Pos;
class SearchStageOutput;

struct IoParseFields : IoParseShared {
    using Shared = IoParseShared;
    // The output sink's chain of 32,768-byte write buffers: the first, and
    // the last (the one being filled); none while no chain exists.
    DataBuffer* WriteBufferList = nullptr;
    DataBuffer* WriteBufferAkt = nullptr;
    std::uint32_t OutFileLength = 0;      // handed to the output file or standard output
    std::uint32_t OUTFILE_MAXLEN = 0;     // limit on OutFileLength; 0 none
    std::uint8_t ArchiveActive = 0;       // archive switches of the sink
    std::uint8_t PortActive = 0;
    // Output split.
    std::uint8_t DONOTINITIALIZENEWSPLITSTREAM = 0;
    // Page list (newest page end first while recorded) and page order.
    FF_Pos* structFF_Pos = nullptr;
    std::uint8_t ALLWAYSEVENAMOUNTOFPAGES = 0;
    std::uint8_t ALLWAYSODDAMOUNTOFPAGES = 0;
    std::uint8_t REVERSE_PRINTING_DUPLEX = 0;
    std::int32_t BOOKLET_XMOVE = 0;
    std::int32_t BOOKLET_YMOVE = 0;
    Text255 BOOKLET_STAPLE;
    // E-mail at the end of the job; the mailer is MailerCommand.
    Text255 EMAILADRESS;                  // recipients, comma-separated
    Text255 EMAILCCADRESS;                // copy recipients, comma-separated
    Text255 EMAILBODYFILE;
    Text255 EMAILARGUMENTS;
    Text255 EMAILATTACHMENTFILENAME;
    std::uint8_t EMAILONLYONECOPY = 0;
    std::uint8_t EMAILLOG = 0;
    std::uint8_t MailRecipientRefused = 0;  // a table gave a recipient that is no plain address
    // Port records and external programs.
    std::uint8_t OUTARCHIVEPOSTALOPTIMIZED = 0;  // final archive names shared and appended to
    std::uint8_t CLOSEARCHIVESBEFORECALL = 0;
    std::uint8_t CLOSEPORTSBEFORECALL = 0;
    std::uint8_t DONOTPROCESSINCOMINGSTREAM = 0; // a start-up readback replaces the input
    // Input reader and job split.
    std::uint8_t PCLPRECISEMODE = 0;      // read a file byte by byte, as standard input
    // What the input road carries through a cycle is its stages' own: the
    // count of bytes delivered, the split's machine and exit text, the
    // decoders' Canon strip and cipher marker, the symbol set's table, the
    // source's pre-parse cache (io/input_road_stages.h).
    std::uint8_t INSYMBOLSET = 0;         // the input symbol set works
    Text510 ADDTOINCOMINGJOB;
    std::uint8_t ERASECANONHEADER = 1;
    // Copies (the shared part holds what the filter and the command
    // language set).
    std::uint32_t QOR_FirstCopyLength = 0;    // output length when the second copy began
    // Printer-language detection.
    std::uint8_t AccPagesResetPending = 1;
    std::uint8_t ERASEXMLHEADER = 1;
    std::uint8_t ERASEOCEHEADER = 1;      // kept as configured; nothing acts on it
    std::uint8_t CLOSEARCHIVESBEFOREINSERT = 0;
    std::uint8_t CLOSEPORTSBEFOREINSERT = 0;
};

struct IoCommandsFields : IoCommandsShared {
    using Shared = IoCommandsShared;
    PortStruct* PortList = nullptr;
    std::uint8_t HEXOUTPUT = 0;
    std::uint8_t JobKillSettings = 0;
    std::int32_t KILLJOBSWITHLESSBYTES = 0;  // a first block shorter than this drops the job
};

inline IoParseFields& IoParse() { return *StateSlice<IoParseFields>::fields; }
inline IoCommandsFields& IoCommands() { return *StateSlice<IoCommandsFields>::fields; }

// The search output a job left queued (in the road's search stage) is
// dropped before its ports close.
void DropPendingSearchOutput(SearchStageOutput& searchStage);
// Each job starts on the defaults of its settings, each conversion on those
// of its state (the write chain and the descriptors are free by then).
void ResetIoSettings();
// Closes the ports and archives and frees their records.
void CloseAllPorts();
// The port list (closed by then) is dropped and hex output switched off.
void ResetIoRunSettings();
void ResetIoConversionState();
// A conversion's analyse chain starts on one empty buffer; at its end the
// bytes fed back and the unread ones are written as job output, and the next
// block read is a job's first again.
void OpenAnalyseChain();
void WriteUnreadChains();
void EndIoConversion();

}  // namespace qor
