// The Printronix PGL emulation: line-printer text with graphics command lines
// (forms, logos, text fields, lines, boxes, barcodes) turned into PCL 5 with
// HP-GL/2 labels. One command line, form line, logo row or text run per call.
//
// pgl.cpp       reader, command lines and their table, settings, Init/Exit
// pgl_forms.cpp forms, logos, executions, dynamic data, replay, logo rows
// pgl_fields.cpp positions, lines, boxes, text fields, fonts and symbol sets
// pgl_barcodes.cpp the BARCODE element
// pgl_pages.cpp form feeds, NORMAL, PAPER and the placement of forms
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/bounded_text.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"
#include "io/pcl_writer.h"

namespace qor {

struct Printronix_PGL_Font {
    std::uint32_t Face = 4099;
    std::uint32_t Typeface = 0;  // 0: "PGLFONT%u" not yet looked up
    std::uint8_t Bold = 0;
    std::uint8_t Block = 0;
    std::int32_t Slant = 0;
    std::uint32_t ISet = 0;
    std::uint32_t Point = 10;
    std::uint8_t Space = 0;
    std::uint8_t Zero = 0;
};

// The collected lines of a form, shared by the form record and its pending
// executions, so that a form deleted or replaced while executions wait stays
// alive until the last of them ends.
struct PglLines {
    std::uint32_t refs = 0;
    std::uint32_t len = 0;
    std::uint8_t* bytes = nullptr;  // tracked
};

struct Printronix_PGL_CreateForm {
    Text<19> name;
    float length = -1.0f;
    std::uint8_t disk = 0;
    PglLines* data = nullptr;
};

struct Printronix_PGL_CreateLogo {
    Text<16> name;
    float size1 = 0.0f, size2 = 0.0f;
    std::uint8_t dot = 0;
    std::uint8_t disk = 0;
    std::uint8_t* data = nullptr;  // tracked
    std::uint32_t dataLen = 0;
    std::uint32_t readPos = 0;
    std::uint32_t row = 0;
};

// Names compare as they are (case counts); each comparison is counted, the
// work by which tests see that a lookup costs the same however many forms a
// job defines.
struct PglNameEqual {
    bool operator()(const std::string& a, const std::string& b) const;
};
// The stored forms or logos by name, one record a name: a job may define tens
// of thousands, and every definition and execution looks its name up.
template <class Record>
using PglNamedRecords = std::unordered_map<std::string, Record*, std::hash<std::string>, PglNameEqual>;

struct Printronix_PGL_ExecuteForm {
    std::uint32_t copies = 1;
    std::uint32_t moreCopies = 0;  // copies still to run after this one (kept in one record)
    std::uint8_t saveDyn = 0;
    std::uint32_t page = 0;
    std::uint32_t readPos = 0;
    float length = -1.0f;
    float measured = 0.0f;
    PglLines* data = nullptr;
    std::uint8_t state = 0;  // 0 waiting for dynamic data, 1 replay, 2 dry run
    Text<255> command;
    Printronix_PGL_Font font;
    Printronix_PGL_Font startFont;  // the font each further copy starts with
    Printronix_PGL_ExecuteForm* next = nullptr;
};

struct Printronix_PGL_DynamicField {
    std::uint8_t kind = 0;  // 0 AF, 1 BF
    std::uint32_t number = 0;
    Text<512> text;
    Printronix_PGL_DynamicField* next = nullptr;
};

struct Printronix_PGLState {
    char CommandChars[5] = "^";
    char TextChars[5] = "\\";
    float HorScale = 100.0f, VerScale = 100.0f;
    std::int32_t HorMove = 0, VerMove = 0;
    float MaxVerPos = 0.0f;
    float ActVerPos = 0.0f;
    std::uint8_t FirstCallState = 1;
    PglNamedRecords<Printronix_PGL_CreateForm> FormList;
    Printronix_PGL_CreateForm* FormToCreate = nullptr;
    Printronix_PGL_ExecuteForm* FormStack = nullptr;
    PglNamedRecords<Printronix_PGL_CreateLogo> LogoList;
    std::uint64_t NameComparisons = 0;
    Printronix_PGL_CreateLogo* LogoToCreate = nullptr;
    Printronix_PGL_CreateLogo* LogoToPrint = nullptr;
    Printronix_PGL_DynamicField* DynDataList = nullptr;
    std::uint8_t ScaleMode = 1;
    std::uint32_t DotHorDPI = 60, DotVerDPI = 72;
    std::uint32_t CharLPI = 6, CharCPI = 10;
    std::uint8_t LineCommandsOn = 0;
    Printronix_PGL_Font ActFont;
    std::uint8_t ElementMode = 0;
    float BarcodeScaleFactor = 1.0f;
    float PendingReposition = -1.0f;
    float PageYSize = 8418.0f;
    char SymbolSet[5] = "12U";
    std::uint8_t EachFormOnOnePage = 0;
    std::uint8_t PictureFrameSet = 0;
    std::uint8_t FormFeedMode = 0;
    // The barcode element.
    std::uint32_t BarRotation = 0;
    float BarHeight = 0.0f;
    Text<100> BarWidths;
    Text<100> SpaceWidths;
    std::uint32_t BarTypeface = 0;
    Text<255> BarData;
    std::uint32_t BarHValue = 0;
    std::uint32_t BarPValue = 1;
    float BarHorPos = 0.0f;
    float BarVerPos = 0.0f;
    // The rest buffer and the output kept for the next call.
    EmulationFrameState Frame;
    Text<256> InitText;  // PR_INIT as read with the settings
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitPrintronix_PGL.
extern EmulationStateOwner<Printronix_PGLState> Printronix_PGLStateOwner;
inline Printronix_PGLState& Printronix_PGL() { return Printronix_PGLStateOwner.Get(); }

// One call's conversion of the reader's frame: a text run, a command line, a
// form or logo line or a logo row; returns the bytes used.
std::uint32_t ConvertPrintronix_PGLData(std::span<const std::uint8_t> data, EmulationOutput& out);

enum PglElement : std::uint8_t {
    kPglNone = 0,
    kPglAlpha = 1,
    kPglBarcode = 2,
    kPglLogo = 3,
    kPglLogoRows = 4,
    kPglHorz = 5,
    kPglVert = 6,
    kPglBox = 7,
};

// The Outbuffer of one call: a text of at most 16,383 bytes.
class PglOut {
public:
    void Append(std::string_view s);
    void Append(const char* s) { Append(std::string_view(s)); }
    // Writes one piece through write(PclFixedWriter&) into at most 255 bytes
    // (cut and logged when longer) and appends it.
    template <class Write>
    void Pcl(Write write) {
        PclShortText<256> piece;
        write(piece.writer());
        AppendPiece(piece.view(), piece.cut());
    }
    void AppendPiece(std::string_view piece, bool cut);
    void Set(std::string_view s) {
        text.clear();
        Append(s);
    }
    void Clear() { text.clear(); }
    bool Empty() const { return text.empty(); }
    std::string text;
};

// What one handler tells the reader.
enum class PglStep : std::uint8_t {
    kGoOn,    // go on with the next step of the call
    kEnd,     // the call ends with what the Outbuffer holds
    kGiveUp,  // the reader gives up: the data pass unconverted, the emulation goes off
    kEndSkipLine,  // the call ends after the rest of the input line (NORMAL)
};

// Whether a line's text begins with a keyword (not empty). Most lines are
// held against many keywords, and nearly all differ in the first byte: that
// byte is compared before the rest.
inline bool PglStartsWith(const char* text, const char* keyword) {
    return text[0] == keyword[0] && std::strncmp(text + 1, keyword + 1, std::strlen(keyword + 1)) == 0;
}

// pgl.cpp
char* TrimString(char* text);
// Where the line that starts at from ends: its first CR or LF, or length.
std::uint32_t PglLineEnd(const std::uint8_t* data, std::uint32_t from, std::uint32_t length);
std::int32_t GetOnOff(const char* text);
std::uint32_t LineCommandFound(const char* text, std::uint8_t emit, PglOut& out);
void GetPGLCommandLine(std::uint32_t* position, std::uint32_t length, char* line, const std::uint8_t* data);
bool IsCommandChar(std::uint8_t c);
bool IsTextChar(std::uint8_t c);
void SetPrintronix_PGL_Normal();
// Converts one command or form line (step 6 of the reader).
PglStep ConvertPGLLine(char* line, PglOut& out, bool& unknown);
// The font settings in use: the head execution's during a replay.
Printronix_PGL_Font& PglFontInUse();
float PglLine();  // one line in decipoints

// pgl_forms.cpp
Printronix_PGL_CreateForm* Printronix_PGL_GetCreateForm(const char* name);
Printronix_PGL_CreateLogo* Printronix_PGL_GetCreateLogo(const char* name);
void Printronix_PGL_DeleteCreateForm(Printronix_PGL_CreateForm* form);
void Printronix_PGL_DeleteCreateLogo(Printronix_PGL_CreateLogo* logo);
// Frees every stored form and logo (the files stay).
void FreePglFormsAndLogos();
void FreePglFormStack();
void FreePglDynData();
bool PglNameIsSafe(std::string_view name);
PglStep PglCreate(const char* line);
PglStep PglLogoDefine(const char* line);
PglStep PglDeleteForm(const char* line);
PglStep PglDeleteLogo(const char* line);
PglStep PglExecute(const char* line, PglOut& out);
PglStep PglEnd(PglOut& out);
PglStep PglLogoElementLine(const char* line, PglOut& out);
// Collects the line at the start of data into the form or logo being made;
// used is what it took.
PglStep PglCollectLine(std::span<const std::uint8_t> data, std::uint32_t& used, char* line);
// One logo row into out (exact bytes); false when the logo has gone.
bool PglLogoRow(std::string& out);
// A form waits for its data: reads dynamic data lines from data at pos.
PglStep PglDynamicData(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& out, bool& needMore);
// The next line of the replayed form; false at the end of its data.
bool PglNextFormLine(char* line, std::uint32_t size);
// The newest dynamic text of the kind and number, or null.
const Printronix_PGL_DynamicField* PglDynText(std::uint8_t kind, std::uint32_t number);

// pgl_fields.cpp
float CharPosConvertion(const char* text, std::uint8_t vertical);
void PGL_Position(float v, float h, PglOut& out);
char* GetSymSet(char* out, std::uint32_t iset);
void PglScale(const char* line);
void PglFont(const char* line);
void PglIset(const char* line, PglOut& out);
void PglDensity(const char* line, PglOut& out);
void PglAlphaKeyword(PglOut& out);
void PglAlphaLine(const char* line, PglOut& out);
void PglLineElement(const char* line, PglOut& out);  // HORZ, VERT, BOX data lines
// A row or column of an element line in decipoints-to-be units of the scale.
float PglPosValue(const char* text, std::uint8_t vertical);

// pgl_barcodes.cpp
std::int32_t PGL_CheckSum(const char* text);
std::int32_t PGL_AddON(const char* text);
void PglBarcodeKeyword();
void PglBarcodeLine(const char* line);
void PglBarcodeStop(PglOut& out);

// pgl_pages.cpp
std::string& SetComingTopPos(std::string& out);
void PglNormal(PglOut& out);
void PglPaper(const char* line, PglOut& out);
// A form feed at the read position; true when the call's output is final.
void PglFormFeed(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& out);

}  // namespace qor
