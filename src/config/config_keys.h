// The key groups of one configuration section, in the order the section
// reader (config_sections.cpp) calls them. Each reads its keys from the
// section of Command_FileName; the reader tests the group's condition before
// the call, so a key read by an earlier group can open or close a later one.
// Keys that a configuration block inside the job may not use are checked with
// KeyAllowedFromJob (config_sections.h) by the reader of the key.
#pragma once

namespace qor {

// Gate: PCLPRECISEMODE; called only for "GLOBAL" and only when the input is
// not standard input.
void ReadPreciseModeKey(const char* section);

// a, always: WKDIR, ONLOADERRORMACROID, RELOADMACROSABOVE, PRINTONLYASCII; in
// the section "PASSTHROUGH" only: PROCESSSEARCHKEYS. (SETTRIGGER, read after
// it while the trigger list is not empty, is ReadSetTriggerKeys.)
void ReadAlwaysFirstKeys(const char* section);
// b, section "GLOBAL" only: BARCODEANALYZE, GL2GLUNKNOWNCMD2LABEL,
// BARCODE_ERRORHANDLER, GL2INITDTCHAR, ERASECANONHEADER, ERASEOCEHEADER,
// ERASEXMLHEADER, ENCRYPT_KEYS, ENCRYPT, MAX_READBUFFER, ILLEGALCHARINFILENAME,
// UNIQUEFILENAMECHAR.
void ReadGlobalOnlyKeys(const char* section);
// c, always: LOG_MODE with LOG_MODE_FILENAME.
void ReadLogKeys(const char* section);
// d, with a working directory: DEBUG_INDATA, DEBUG_OUTDATA,
// CONVERTSOFTFONT2ISO, REMOVEDOWNLOADFONT, ADD_PJL_TOVARIN_COMMENT,
// PCLOPTIMIZE, VARIABLE_FILE with VARIABLE_FILE_ENCODING, VARIABLES_STORE,
// JOBCOUNTER, VARIABLE, DELETE_VARIABLE, RENAME_VARIABLE, VARIABLE_ENCODING,
// COUNTER (only in "GLOBAL" and the sections named like #PRINTERNAME# and
// #USERNAME#), GetEnvVariable, CHECK_TELNO, SetEnvVariable, STOPPRGEND,
// CHARCONVERTIONFILE, QOR_MAX_HEAP.
void ReadWorkingDirectoryKeys(const char* section);
// e, always: KILLJOBSWITHLESSBYTES, KILLJOB, COMPRESSION.
void ReadJobKillAndCompressionKeys(const char* section);
// f, no module emulation: ACCOUNTING with ACC_STOREVALUES, ACC_FILE, ACC_TYPE.
void ReadAccountingKeys(const char* section);
// g, always: FREE_ESCAPE, FREE_ESCAPE_CHAR, the barcode switches BARCODES to
// BARCODE_TEXTSIZECORRECTION, HEXOUTPUT.
void ReadFreeEscapeBarcodeAndHexOutputKeys(const char* section);
// h, job language not PostScript: every HEXCONVERTION value, HEXWRAPPER,
// ERASEMACROS, TRAYMAP, OUTTRAYMAP.
void ReadHexConversionMacroAndTrayKeys(const char* section);
// i, always: JOBLANGUAGE.
void ReadJobLanguageKey(const char* section);
// j, job language not PostScript: REPORTLINES.
void ReadReportLinesKey(const char* section);
// k, always: ADDTOINCOMINGJOB; QOR and, while it is on, the command-language
// keys QOR_CMD_START_CHAR to QOR_SET_COPYFACTOR; with QOR off, printing is
// decided and the command string cleared.
void ReadCommandLanguageKeys(const char* section);
// l, always: OMR_ENABLED and, while it is on, the OMR_ keys.
void ReadOmrKeys(const char* section);
// m, always: MACRO_DOWNLOAD, FASTMACROLOADING, MACRO_DISABLEPREVENTRECURSION,
// ALLWAYSEVENAMOUNTOFPAGES, ALLWAYSODDAMOUNTOFPAGES, ERASEALLPJL,
// ERASEALLRESETESCE, ERASEGL2RESET, DONOTPRINTDATASTREAM, SAP_UNICODE with
// UNICODEERRORCHAR and UNICODEDOUBLEASIENCOURIER, INSYMBOLSET,
// TRIGGERNEWYPOSMODE, TRIGGERWINDOWSYPOSMODE.
void ReadMacroPageCountAndUnicodeKeys(const char* section);
// n, job language not PostScript: FAX_COMPRESSION and the emulation switches
// PHILIPSEMULATION to COBRABOX_EMULATION with their settings (the Epson, PGL,
// PPDS and PRESCRIBE settings while their emulation is on).
void ReadFaxAndEmulationKeys(const char* section);
// o, always: PCL_X_SCALING, PCL_Y_SCALING, PCL_SCALINGMACROS.
void ReadScalingKeys(const char* section);
// p, no module emulation: REVERSE_PRINTING to BOOKLET_STAPLE, PREPARSING,
// WRITEPREPARSECACHE; the e-mail keys when the job language is not
// PostScript; the archive keys, WRITENOW and the external calls CALL to
// CALLNOW.
void ReadPageOrderMailArchiveAndCallKeys(const char* section);
// q, always: ECONOMODE, PRINTQUALITY, PLANESINUSE, RENDERMODE, NOPRINTING,
// OUTFILE_MAXLEN, NOGRAPHICWRAPINTOMACRO.
void ReadPrintQualityAndOutputLimitKeys(const char* section);
// (r is PASSTHROUGH, read by the section reader itself.)
// s, always: SKIPUNTILEND.
void ReadSkipUntilEndKey(const char* section);
// t, no module emulation: INSERTPRINTFILESATFORMFEED, INSERTPRINTFILESATJOBEND,
// INSERTPRINTFILESATJOBENDDONOTHING with CLOSEARCHIVESBEFOREINSERT and
// CLOSEPORTSBEFOREINSERT.
void ReadInsertKeys(const char* section);
// u, job language not PostScript: the dBase lookup DB_OPEN, DB_LOCATE, every
// DB_VARIABLE value.
void ReadDBaseLookupKeys(const char* section);
// (v is OVERWRITEINOUTFILE, ReadInFileKeyOverwriteOutFile of the output sink.)

}  // namespace qor
