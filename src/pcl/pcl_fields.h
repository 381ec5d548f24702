// Fields of the state records owned by the PCL job filter.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"
#include "base/field_defaults.h"
#include "base/state_slice.h"
#include "io/font_selection_record.h"

namespace qor {

struct DataBuffer;
struct ColorPalette;
struct ColorTreatment;
struct GreyPattern;
struct fontspec;
struct PreparseFontRecord;
struct UNICODEDOWNLOAD_STRUCT;
struct MacroFONT_ID_struct;
struct BarcodeAnalyzeRecord;

// The ids of the macro files loaded in a cycle, each written as ",%lu,". The
// text grows as needed (tracked memory), so an id is remembered however many
// were loaded before it.
class MacroIdList {
public:
    MacroIdList() = default;
    MacroIdList(const MacroIdList&) = delete;
    MacroIdList& operator=(const MacroIdList&) = delete;
    ~MacroIdList() { Clear(); }

    bool empty() const { return length_ == 0; }
    std::string_view view() const { return std::string_view(text_ == nullptr ? "" : text_, length_); }
    bool Contains(std::uint32_t id) const;
    // Appends ",id,"; false when memory is short.
    bool Add(std::uint32_t id);
    MacroIdList& operator=(std::string_view text);
    void Clear();

private:
    char* text_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

// The ESC * z barcode values.
struct BcpsiValuesRec {
    std::int32_t BcpsiType = -1;        // barcode typeface of ESC*z#V
    float BcpsiHeight = 0.0f;           // ESC*z#H value x 0.416 x 0.5
    std::int32_t BcpsiQ = -1;           // ESC*z#Q
    std::int32_t BcpsiWidth = -1;       // ESC*z#S value x 2
    float BcpsiRatio = 2.5f;            // ESC*z#O, 2.0 to 3.0
    std::uint8_t BcpsiDataState = 0;    // 0 none; 1 collecting ESC*z data; 2 after '>'
};

// Text the configuration inserts on a page (fields the filter reads); the
// list owns its entries.
struct InsertOnPageEntry {
    char valueToBeInserted[510] = {};
    std::int32_t TargetPage = 0;
    std::int32_t page_break_counter_current = 0;
    std::uint32_t top_of_page = 0;          // 1 top of page, 0 end
    InsertOnPageEntry* Next = nullptr;
};

struct PclParseFields {
    std::uint8_t EscSEQ[256] = {};        // a sequence holds at most 255 bytes
    std::uint32_t EscSEQCount = 0;
    std::uint32_t EscKey = 0;
    std::uint8_t EscActive = 0;
    std::int8_t EscConfirmed = 0;         // a complete known form: its first byte is written as ESC
    std::uint8_t EscFreeEscape = 0;       // the sequence began with the free escape character
    std::uint32_t DataByteCount = 0;      // bytes still to pass as data of a sequence
    std::uint8_t PjlHeaderText = 0;       // after a UEL or PJL job start, until the first PCL sequence
    // Job driver.
    std::uint32_t IniHandlerStarted = 0;
    std::uint32_t AnalysedByteCount = 0;  // bytes taken from the analyse chain in this cycle
    std::int8_t FormFeedRefed = 0;        // the next form feed is the one the driver put back
    std::int8_t FirstPageInsertState = 0; // 0, 1, 'X' or 'c'
    std::int8_t PjlHeaderFirstPageState = 0;
    std::uint8_t RasterInData = 0;        // PCL3GUI raster: a form feed is data, not a page end
    std::int32_t Copies = 1;              // copy count of the page (ESC & l # X)
    std::uint8_t Gl2State = 0;            // 0 PCL; above 0 the HP-GL/2 byte step sees every byte
    // Pre-parse cache: the held input the raw reader serves the job from.
    std::uint8_t PREPARSING = 0;
    std::uint8_t WRITEPREPARSECACHE = 0;
    PreparseFontRecord* PreparseFontList = nullptr;  // soft fonts seen by the pre-parser, newest first
    MacroIdList LoadedMacroIds;           // ids of the macro files loaded in this cycle
    std::uint8_t PageHasContent = 0;
    std::int32_t UnitOfMeasure = 0;
    // UEL and PJL header rewrite.
    std::uint8_t OwnJobLineWritten = 0;   // the program's own JOB line went in for reverse printing
    std::uint8_t PassRestUnchanged = 0;   // a later job is not converted: the rest of the input passes as it is
    Text<30> JOBLANGUAGE;                 // written into the job's PJL head as SET LANG
    // Macros, PJL, resets and HP-GL/2 as configured.
    std::int32_t ONLOADERRORMACROID = 0;  // loaded instead of a macro whose file cannot be read
    std::int32_t RELOADMACROSABOVE = 25000;
    std::uint8_t FASTMACROLOADING = 0;
    std::uint8_t ERASEALLPJL = 0;
    std::uint8_t ERASEALLRESETESCE = 0;
    std::uint8_t ERASEGL2RESET = 0;
    std::uint8_t PCLOPTIMIZE = 1;
    std::uint8_t NOGRAPHICWRAPINTOMACRO = 0;
    std::uint8_t GL2GLUNKNOWNCMD2LABEL = 0;  // unknown HP-GL/2 mnemonics become label text
    std::uint8_t GL2INITDTCHAR = 3;          // the HP-GL/2 label terminator
    std::uint8_t CONVERTSOFTFONT2ISO = 0;
    fontspec* RemoveDownloadFontList = nullptr;  // REMOVEDOWNLOADFONT entries of the sections read
    std::uint8_t BARCODE_2D_OLDVERSION = 0;
    std::uint8_t SAP_UNICODE = 0;
    std::uint8_t UNICODEDOUBLEASIENCOURIER = 0;
    // Page format, trays, bins and copies (the page set-up that the output
    // split writes again at the head of each output piece).
    std::int32_t PageSize = -1;               // last ESC&l#A kept outside macros
    std::int32_t Orientation = -1;            // last ESC&l#O kept outside macros
    std::int32_t DuplexMode = -1;             // last ESC&l#S kept outside macros
    std::int32_t TrayNumber = 0;              // paper source the job selected last (0: a media name)
    std::uint8_t QorPageCommandsFollow = 0;   // the command language's page commands follow
    std::int32_t TopMargin = -1;              // last ESC&l#E outside macros, after scaling
    std::int32_t LeftMargin = 0;              // last ESC&a#L outside macros
    std::int32_t RightMargin = 0;             // last ESC&a#M outside macros
    std::int32_t PrintDirection = 0;          // last ESC&a#P outside macros
    std::int32_t RasterResolution = 0;        // last ESC*t#R
    float RectangleWidth = -1.0f;             // last ESC*c#A or ESC*c#H value after rescaling
    std::uint8_t RectangleWidthLetter = 0;    // 'A' or 'H'
    float RectangleHeight = -1.0f;            // last ESC*c#B or ESC*c#V value after rescaling
    std::uint8_t RectangleHeightLetter = 0;   // 'B' or 'V'
    std::int32_t PictureFrameWidth = 0;       // last ESC*c#X before rescaling
    std::int32_t PictureFrameHeight = 0;      // last ESC*c#Y before rescaling
    std::int32_t RasterSrcWidth = -1;         // held ESC*r#S and ESC*r#T values (-1: none)
    std::int32_t RasterSrcHeight = -1;
    std::int32_t RasterDestWidth = -1;        // held ESC*t#H and ESC*t#V values
    std::int32_t RasterDestHeight = -1;
    std::uint8_t RasterSizeInMacro = 0;       // ESC*r#S or ESC*r#T passed inside a macro
    std::uint8_t RasterSizeReplayed = 0;      // the running raster block got the held sizes
    // Text path: the text parsing method and the character being assembled.
    std::uint8_t UnicodeUsedFlag = 0;         // #VAR_UNICODE_USED# has been set in this cycle
    std::int8_t UnicodeCharLen = 0;           // bytes of the character being assembled (0: none)
    std::uint8_t UnicodeCharPos = 0;          // bytes of it received so far
    std::uint32_t UnicodeValue = 0;           // the code being assembled
    std::uint16_t* TableTradChi = nullptr;    // two-byte tables, loaded on first use
    std::uint16_t* TableSimplChi = nullptr;
    std::uint16_t* TableKorean = nullptr;
    std::uint16_t* TableJapan = nullptr;
    std::int32_t TextParsingMethod = 0;       // 0, 83 UTF-8, 38 and 31 two-byte, other: pairs
    std::int32_t MacroTextParsingMethod = 0;  // as last set by ESC & t # P (-1 inside a new macro)
    std::int8_t TextMethodResend = 0;         // 1: send the method again; 5: ESC & t P was sent
    // Unicode glyph databases and soft-font downloads.
    char UNICODEERRORCHAR = '$';
    std::uint32_t UnicodeDBKey = 0;           // typeface * 1000 + variant of the database held
    std::uint8_t* UnicodeDBTable = nullptr;   // 65,536 entries of 4 bytes
    UNICODEDOWNLOAD_STRUCT* UnicodeDownloadList = nullptr;  // most recently used first
    std::uint32_t UnicodeSelFile = 0;         // glyph file and variant of the soft font selected
    std::uint32_t UnicodeSelVariant = 0;
    std::uint32_t UnicodeFontIDCounter = 6666;   // last soft-font id given
    std::uint32_t UnicodeOpenFiles = 0;       // glyph files held open
    Text<1028> UnicodeMissingDB = TextOf<1028>(";");  // ";" then "typeface_variant;" per missing database
    Text<30> UnicodeLastFontSel;              // the built-in selection last written for Unicode text
    // The barcode text being collected.
    std::uint8_t* BarcodeText = nullptr;
    std::uint32_t BarcodeTextLength = 0;
    // Barcode requests in the stream.
    BcpsiValuesRec BCPSI_Values;
    // The barcode engine calls three of these BarcodeLengthMode (BarcodeBinary),
    // BarcodeSlotCode (BarcodeSlotByte) and BarcodePendingCode (BarcodeEndState).
    std::uint8_t BarcodeBinary = 0;            // the collected length counts (any byte value is data)
    std::uint32_t BarcodeTransparentCount = 0; // ESC&p#X data bytes still to collect
    std::uint8_t BarcodeSlotByte = 0;          // 14/15 barcode font in slot 0/1; 34/35 still being selected
    std::uint8_t BarcodeEndState = 0;          // 1 ends (byte consumed), 2 ends (byte goes on), 14/15 by SO/SI
    std::uint8_t BarcodeFirstChar = 0;         // range of data bytes of the barcode font;
    std::uint8_t BarcodeLastChar = 0;          // a last character of 0: no barcode typeface
    // Macros and private commands.
    std::int32_t CurrentMacroId = 0;
    std::int32_t MacroFromFileSign = 0;        // -id; the id itself once its file was loaded
    MacroFONT_ID_struct* MacroFontList = nullptr;  // newest first
    std::int8_t SkipMacroControl = 0;          // macro control dropped until an execute or call
    struct {                                   // state saved at a definition's start
        std::int32_t TextParsingMethod = 0;
        std::uint8_t PrimaryFontActive = 0;
        std::int32_t SelectedFontId = 0;
        std::uint8_t LabelTerminator = 0;
        FontSelection Fonts[3];
    } MacroSaved;
    // Variable table: the definition being collected (null when none is open).
    char* VariableTableText = nullptr;
    // Secondary (after SO), primary (after SI), and a copy of the primary.
    FontSelection Fonts[3];
    std::uint8_t PrimaryFontActive = 0;
    // Read by the text path and the Unicode output, set by the font and
    // page-format handlers.
    std::int32_t SelectedFontId = -999999;  // font selected by number (-999999: none)
    std::int32_t MacroIdRecord = 0;         // id of the last ESC & f # Y
    float Hmi = 0.0f;                       // last horizontal motion index (0.0 after a font selection)
    // The job's last media-name selection: the ESC & n # W sequence and its
    // data bytes, which the data step appends while MediaNameCount counts them.
    Text<30> MediaNameSequence;
    std::int32_t MediaNameCount = 0;
    // Raster rows and CCITT strips.
    std::int32_t CompressionMethod = 0;   // last ESC * b # M value (99998 while held raster sizes are written)
    std::int32_t RasterMethod = 0;        // the method the row scaling reads
    std::int32_t FaxMethod = 0;           // the method, recorded while FAX_COMPRESSION is on
    DataBuffer* FaxStrip = nullptr;       // the letter and data of one method-8 strip (HeapAktLen: received)
    std::uint32_t FaxSkipCount = 0;       // bytes of that strip still to keep out of the output
    std::uint8_t FaxPassThrough = 0;      // a strip passes as method 8; method 0 is set again after it
    DataBuffer* RowBuffer = nullptr;      // the letter and data of one row transfer to be scaled
    DataBuffer* SeedRow = nullptr;        // the last decoded row (HeapLen: its length)
    std::uint8_t RasterSuppress = 0;      // 1: rows of this raster block become row skips; 2: until reset
    std::uint8_t RasterRowLetter = 0;     // letter of the last PCL3GUI row transfer
    // HP-GL/2. The configured terminator (GL2INITDTCHAR) is the default one.
    std::uint8_t Gl2LabelTerminator = 3;  // 0 while a DT waits for its character
    std::uint8_t Gl2TerminatorTaken = 0;  // the configured terminator has been taken in this cycle
    std::uint8_t Gl2TerminatorWritten = 0;
    char Gl2Mnemonic[3] = {};             // the held mnemonic: first byte, second byte, zero
    std::uint8_t Gl2InLabel = 0;
    std::uint8_t Gl2SkipToSemicolon = 0;  // inside the data of PE
    std::uint8_t Gl2PenZeroToOne = 0;     // after TR, until the next '0'
    std::uint8_t Gl2CollectFontNumber = 0;
    Text<10> Gl2FontNumber;               // digits after FI or FN
    Text<50> Gl2ScaleText;                // parameters of the job's last SC (written again by the output split)
    Text<50> Gl2InputWindowText;          // parameters of the job's last IR taken outside a form
    std::uint32_t Gl2ParamKey = 0;        // mnemonic whose parameter text is being collected (0: none)
    std::uint8_t Gl2ParamInMacro = 0;     // that mnemonic came inside a macro
    std::uint8_t Gl2ParamTooLong = 0;
    Text<50> Gl2ParamText;
    // Colour and patterns.
    ColorPalette* CurrentPalette = nullptr;   // the palettes; the head is the active one
    ColorPalette* PaletteStack = nullptr;     // top first
    ColorTreatment* PendingDriverConfigs = nullptr;
    ColorTreatment* PendingImageConfigs = nullptr;
    ColorTreatment* ColorCapture = nullptr;   // the record receiving data bytes
    GreyPattern* PatternCapture = nullptr;    // the pattern receiving data bytes
    GreyPattern* Patterns = nullptr;          // recorded user patterns, newest first
    std::int32_t PaletteControlId = 0;
    std::int32_t ColorComponents[3] = {};
    std::int32_t PaletteCounter = 0;          // next palette serial
    std::int32_t PatternId = -1;
    std::int32_t SourceTransparency = 0;
    std::int32_t PatternTransparency = 0;
    std::int32_t LogicalOperation = 252;
    // Reset by ESC E (and read by the byte dispatch) before the topics that
    // own them are built: the font selections.
    std::int32_t SavedTextParsingMethod = -1;  // the method before ESC)599Z set 83 (-1: none); SI restores it
    // The command language's page state that the filter keeps: the texts to
    // insert on pages, the page numbering, the mail-merge form, the
    // first-page commands, and the counts that private commands of the job
    // raise or set.
    InsertOnPageEntry* InsertOnPageList = nullptr;
    std::uint32_t additionalPageBreakCount = 0;
    std::uint8_t QOR_SuppressPage = 0;         // the current page's form feed is not written
    std::uint8_t QOR_RestartPageNumbering = 0; // numbering restarts at the next form feed
    std::int32_t QOR_FormNumber = 0;           // > 0 while the job is printed onto a mail-merge form
    std::int32_t QOR_SkipPageCounter = 0;      // bytes of job data the filter drops
    std::int32_t QOR_SearchRowCounter = 0;
    std::int32_t QOR_StapleCode = 0;
    std::uint32_t QOR_QtyTaken = 0;            // the QTY value a UEL took for the copies (0 none yet)
    std::uint8_t QOR_ECommandFlag = 0;         // 1: ESC E and UEL hand their place to the commands (mode 16)
    std::int32_t QOR_FirstPageInsertPos = 0;   // where the first-page commands go: 1, 2, 4 or 8
    std::uint8_t QOR_FirstPageDone = 0;        // the first-page commands have been placed
    std::uint8_t QOR_FirstPageAgain = 0;       // they are due again (ESC E with #RESET_PAGECOUNT#)
    InsertOnPageEntry* InsertOnPagePending = nullptr;  // entry due at the next form feed
    std::int32_t QOR_PendingPageRepeats = 0;      // form feeds that pass without page commands
    std::uint8_t InsertBeforeFormFeedCount = 0;   // queued texts due before the next form feeds
    std::uint8_t InsertAfterFormFeedCount = 0;    // queued texts due after the next form feeds
    std::uint8_t QOR_PrintDirectionOverride = 0;  // 1 set by the commands, 2 at the next macro id
    std::uint8_t SkipUntilEndByJob = 0;           // a private command of the job set SKIPUNTILEND
    // Barcode-font analysis of the font selections, per slot (0 secondary,
    // 1 primary): attribute mask (0x1 pitch, 0x2 height, 0x4 style, 0x8 stroke
    // weight, 0x10 spacing, 0x20 typeface, 0x40 symbol set only), the mark of a
    // selection the barcode engine wrote itself (it sets no bit), and the flag
    // of a selection made since the last text byte.
    std::uint32_t BarcodeAnalyzeMask[2] = {};
    std::uint32_t SelectionRewritten[2] = {};
    std::uint32_t BarcodeAnalyzeSelectionMade = 0;
    BarcodeAnalyzeRecord* BarcodeAnalyzeFontRecord[2] = {};  // the record of each slot's font, when made
    std::uint64_t PreparseHeldBytes = 0;  // job bytes the chunks hold: the memory ceiling counts above them
};

struct PclCommandsFields {
    double PCL_X_SCALING = 100.0;
    double PCL_Y_SCALING = 100.0;
    double PCL_X_SCALING_GL2 = 100.0;
    double PCL_Y_SCALING_GL2 = 100.0;
    double ScalingExtra[2] = {};
    std::uint8_t PCL_SCALINGMACROS = 1;
    std::uint8_t FAX_COMPRESSION = 1;
    std::uint8_t PRINTONLYASCII = 0;
    std::int32_t PRINTQUALITY = 0;
    std::int32_t RENDERMODE = 0;
    std::int32_t ECONOMODE = 0;
    std::int32_t PLANESINUSE = 0;
    std::uint8_t ERASEMACROS = 0;
    std::int32_t LastVerticalPosition = -1;  // last vertical dot position while PRINTONLYASCII is on
    std::int32_t MacroDepth = 0;          // open macro definitions
    double MacroSavedXScaling = 0.0;      // scaling factors saved at a definition's start
    double MacroSavedYScaling = 0.0;
    Text510 TRAYMAP;
    Text510 OUTTRAYMAP;
    // Barcode typefaces and the barcode-font families recognised.
    std::uint8_t BARCODES = 1;
    std::uint8_t WUK_BARCODES = 1;
    std::uint8_t HPUS_BARCODES = 1;
    std::uint8_t CANON_BARCODES = 1;
    std::uint8_t BarcodeSwitchAfterFamilies = 1;
    std::uint8_t AUTOLENAJUSTMENT_2OF5 = 0;  // key 2OF5AUTOLENAJUSTMENT
    std::uint32_t RasterRowDropCounter = 0;  // rows counted towards the next vertical drop
    std::int32_t QOR_LeftOffsetAddition = 0;  // added to the job's ESC & l # U; cleared at ESC E and UEL
    std::int32_t QOR_TopOffsetAddition = 0;   // added to the job's ESC & l # Z; cleared at ESC E and UEL
    std::uint8_t QOR_PageSideMode = 0;        // the command string's page side: 0 none, 1 or 2
};

inline PclParseFields& PclParse() { return *StateSlice<PclParseFields>::fields; }
inline PclCommandsFields& PclCommands() { return *StateSlice<PclCommandsFields>::fields; }

// Each job starts on the defaults of its settings.
inline void ResetPclSettings() {
    using C = PclCommandsFields;
    ResetToDefaults<&C::PRINTONLYASCII, &C::PRINTQUALITY, &C::RENDERMODE, &C::ECONOMODE, &C::PLANESINUSE,
                    &C::ERASEMACROS, &C::TRAYMAP, &C::OUTTRAYMAP, &C::BARCODES, &C::WUK_BARCODES,
                    &C::HPUS_BARCODES, &C::CANON_BARCODES, &C::BarcodeSwitchAfterFamilies,
                    &C::AUTOLENAJUSTMENT_2OF5, &C::FAX_COMPRESSION, &C::PCL_X_SCALING, &C::PCL_Y_SCALING,
                    &C::PCL_X_SCALING_GL2, &C::PCL_Y_SCALING_GL2, &C::PCL_SCALINGMACROS, &C::ScalingExtra>(PclCommands());
}
// Each conversion starts on these (the Unicode font ids count on across conversions).
inline void ResetPclConversionState() {
    using P = PclParseFields;
    ResetToDefaults<&P::JOBLANGUAGE, &P::EscSEQCount, &P::PageHasContent, &P::UNICODEERRORCHAR,
                    &P::UnicodeMissingDB, &P::BarcodeTextLength>(PclParse());
}

}  // namespace qor
