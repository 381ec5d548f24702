// The output sink: every byte of job output enters through AddOutString,
// collects in 32,768-byte write buffers and, when a buffer is flushed, goes to
// the output archives, ports and debug copy (plain) and to the output file or
// standard output (compressed and enciphered when so configured). Plain
// buffers for the output file reach it two at a time, and all at every flush
// asked for (OutputWriteBufferToFile).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

struct DataBuffer;

constexpr std::uint32_t kWriteBufferSize = 32768;

// Mode 1: job output (passes the output searches); mode 0: written unchanged.
void AddOutString(std::uint8_t mode, const std::uint8_t* bytes, std::uint32_t length);
// AddOutString(1, ...) for an escape sequence held in the 256-byte field of
// the collector (length at most 255).
void AddOutSequence(const std::uint8_t (&sequence)[256], std::uint32_t length);
// How many bytes AddOutString(1, ...) would now copy straight into the one
// write buffer there is, with no output search and nothing written out on
// the way; 0 when output takes the longer way.
std::uint32_t OutputRoomInPlace();
// Makes the first write buffer; while printing is undecided adds a buffer when
// the last is full; otherwise flushes the whole chain and starts a new buffer.
void OutputWriteBufferToFile();
// Flushes the chain even while printing is undecided, and releases it.
void TotalEraseWriteBuffer();
// Writes the flushed buffers still kept for one write of several: before the
// output descriptor is closed or given up, or the process ends.
void FlushKeptOutput();
// Writes the unread part of every buffer of the chain as job output (unless
// discard is set) and frees the chain.
void DumpFullDataToOutPut(DataBuffer* chain, std::uint8_t discard);
// Replaces *data by its hex dump (a new tracked block the caller frees) and
// returns the dump's length; returns length and leaves *data when memory is short.
std::uint32_t HexEmulation(std::uint8_t** data, std::uint32_t length);
// Writes the bytes to every port record of the type that has an open file.
void PrintDataToPorts(const std::uint8_t* bytes, std::int32_t length, std::uint32_t type);
// The final write to a descriptor: compression, enciphering, write.
void DoFinalWrite(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t length);
// The closing bytes of the coded output stream: to the output file or
// standard output alone, behind what was written there (the archives, ports
// and debug copy hold the plain job), enciphered when the output is.
void WriteCodedStreamEnd(const std::uint8_t* bytes, std::uint32_t length);
// The final write to standard output (nothing while printing is switched off).
void WriteToStd(const std::uint8_t* bytes, std::uint32_t length);
// True when OUTFILE_MAXLEN is set and the output has grown beyond it.
bool OutputLimitExceeded();
// Sends the job's output, and what the write buffers still hold, to a new
// file from now on (the mail merge): it is written beside its name (mode
// 0600) and takes the name at CloseOutputFile, so a failed write never
// leaves a cut file there; the old output file is closed unless it is
// standard output. The output's name is the new name from now on. False,
// with nothing changed, when the file cannot be created.
bool RedirectOutputToFile(const char* path);
// The file that holds the output written so far (beside its name while a
// redirected output is not complete).
const char* OutputFilePath();
// The end of the cycle: writes what is kept and closes the output file
// (standard output stays open). A redirected output takes its name now,
// unless a write of the output failed: then it is removed, logged at level 10.
void CloseOutputFile();
// Applies the section's OVERWRITEINOUTFILE key to the output file.
void ReadInFileKeyOverwriteOutFile(const char* section);

// A job whose output cannot be written must not end as a success. The first
// failure is logged at level 10 and recorded; from then on the job's output is
// dropped (the archives, ports and debug copy are still served), the cycle
// runs its tear-down, and the restart loop then ends the process with
// kExitJobFailed through ExitIfOutputFailed.
void RecordOutputFailure(const char* what);
bool OutputWriteFailed();
// Writes bytes of job output straight to a descriptor, as booklet and reverse
// printing do when they rewrite the output file: every byte, or the failure is
// recorded as above and false returned. Writes nothing once the output failed.
bool WriteOutputToDescriptor(std::int32_t fd, const void* bytes, std::size_t length);
// Ends the process with kExitJobFailed when the job's output failed.
void ExitIfOutputFailed();
// Forgets a recorded failure, for a process that runs one job after another
// (tests, fuzz targets); the program itself ends at the first.
void ForgetOutputFailure();

}  // namespace qor
