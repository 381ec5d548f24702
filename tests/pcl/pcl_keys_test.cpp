// Keys that steer the conversion: macros, PJL, resets, HP-GL/2, text,
// scaling and maps, barcodes and the emulations.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "barcode/barcode_fields.h"
#include "emulations/emulations.h"
#include "emulations/ppds_state.h"
#include "emulations/emulations_fields.h"
#include "emulations/epson.h"
#include "emulations/pgl.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

using Row = test::KeyRow;
using test::N;

// Fixed notation with five decimals lets a double be compared as text. Readings are often joined
// without a gap, so an expected value has to be split by hand: "11.50000" in the barcode table is
// a switch reading 1 followed by 1.50000.
std::string F(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", v);
    return text;
}
// Gives the character itself, where N gives its number: the escape character 0x1B is read through
// N as "27", while # is read through this helper as "#".
std::string C(char c) { return std::string(1, c); }

// Reads [GLOBAL] and then [S2] when the file has it.
void RunTable(const Row* rows, std::size_t count) { test::RunKeyTable(rows, count); }

}  // namespace

// Numeric keys have ranges: RELOADMACROSABOVE takes 29999, but 30000 and 0 both read 25000.
// GL2INITDTCHAR accepts a single character, a number or a hex escape, so ";", "59" and "\x3B" all
// give 59. A lone digit counts as a character, which makes "5" read 53, and 256 leaves the field
// at 3.
TEST(KeysConversion, MacrosPjlResetsAndPrinterSettings) {
    // Each row holds the ini text, a reader and the expected text. The reader is a lambda because
    // the table is built before RunTable starts; a plain value here would be taken before the
    // row's ini text had been read.
    const Row rows[] = {
        {"[GLOBAL]\nONLOADERRORMACROID=12", [] { return N(PclParse().ONLOADERRORMACROID); }, "12"},
        {"[GLOBAL]\nONLOADERRORMACROID=0", [] { return N(PclParse().ONLOADERRORMACROID); }, "0"},
        {"[GLOBAL]\nRELOADMACROSABOVE=29999", [] { return N(PclParse().RELOADMACROSABOVE); }, "29999"},
        {"[GLOBAL]\nRELOADMACROSABOVE=30000", [] { return N(PclParse().RELOADMACROSABOVE); }, "25000"},
        {"[GLOBAL]\nRELOADMACROSABOVE=0", [] { return N(PclParse().RELOADMACROSABOVE); }, "25000"},
        {"[GLOBAL]\nMACRO_DOWNLOAD=OFF\nMACRO_DISABLEPREVENTRECURSION=ON\nFASTMACROLOADING=ON",
         [] { return N(MakroDownloadActive) + N(MakroDisablePreventMacroRecursion) + N(PclParse().FASTMACROLOADING); },
         "011"},
        {"[GLOBAL]\nERASEMACROS=ON\nERASEALLPJL=ON\nERASEALLRESETESCE=ON\nERASEGL2RESET=ON",
         [] {
             // The switches are joined in the order of their keys, so the position of a 0 in a
             // failing result tells which key was not taken.
             return N(PclCommands().ERASEMACROS) + N(PclParse().ERASEALLPJL) + N(PclParse().ERASEALLRESETESCE) +
                    N(PclParse().ERASEGL2RESET);
         },
         "1111"},
        {"[GLOBAL]\nADD_PJL_TOVARIN_COMMENT=OFF\nPCLOPTIMIZE=OFF\nNOGRAPHICWRAPINTOMACRO=ON\nCONVERTSOFTFONT2ISO=ON",
         [] {
             // The ini text sets these four to OFF, OFF, ON, ON, and the sum keeps that order,
             // giving "0011". Reordering the readings means reordering the expected text too.
             return N(IoParse().ADD_PJL_TOVARIN_COMMENT) + N(PclParse().PCLOPTIMIZE) +
                    N(PclParse().NOGRAPHICWRAPINTOMACRO) + N(PclParse().CONVERTSOFTFONT2ISO);
         },
         "0011"},
        {"[GLOBAL]\nECONOMODE=2\nPRINTQUALITY=600\nRENDERMODE=3\nPLANESINUSE=4",
         [] {
             // Spaces separate the values here because PRINTQUALITY has three digits. The row
             // after this one needs none: its "20" is ECONOMODE still at 2 and PLANESINUSE changed
             // to 0 by the second section.
             return N(PclCommands().ECONOMODE) + " " + N(PclCommands().PRINTQUALITY) + " " + N(PclCommands().RENDERMODE) + " " +
                    N(PclCommands().PLANESINUSE);
         },
         "2 600 3 4"},
        {"[GLOBAL]\nECONOMODE=2\nPLANESINUSE=4\n[S2]\nECONOMODE=0\nPLANESINUSE=0",
         [] { return N(PclCommands().ECONOMODE) + N(PclCommands().PLANESINUSE); }, "20"},  // '0' sets planes, not eco mode
        {"[GLOBAL]\nPLANESINUSE=4\n[S2]\nPLANESINUSE=-1", [] { return N(PclCommands().PLANESINUSE); }, "4"},
        {"[GLOBAL]\nGL2GLUNKNOWNCMD2LABEL=ON",
         [] { return N(PclParse().GL2GLUNKNOWNCMD2LABEL) + N(BarcodeParse().BC_GL2GLUNKNOWNCMD2LABEL); }, "11"},
        {"[GLOBAL]\nGL2INITDTCHAR=;", [] { return N(PclParse().GL2INITDTCHAR) + N(BarcodeParse().BC_GL2INITDTCHAR); },
         "5959"},
        {"[GLOBAL]\nGL2INITDTCHAR=59", [] { return N(PclParse().GL2INITDTCHAR); }, "59"},
        {"[GLOBAL]\nGL2INITDTCHAR=5", [] { return N(PclParse().GL2INITDTCHAR); }, "53"},  // one character
        {"[GLOBAL]\nGL2INITDTCHAR=\\x3B", [] { return N(PclParse().GL2INITDTCHAR); }, "59"},
        {"[GLOBAL]\nGL2INITDTCHAR=256", [] { return N(PclParse().GL2INITDTCHAR); }, "3"},
        {"[S2]\nGL2INITDTCHAR=59", [] { return N(PclParse().GL2INITDTCHAR); }, "3"},  // GLOBAL only
        {"[GLOBAL]\nFAX_COMPRESSION=OFF", [] { return N(PclCommands().FAX_COMPRESSION); }, "0"},
    };
    RunTable(rows, std::size(rows));
}

// The key gives only a section name; the field must end up with the ini file's own name, a
// semicolon and that section.
TEST(KeysConversion, TrayMapsNameTheFileAndTheSection) {
    KeyReading k;
    // The expected values are built from the name returned here, so the test does not depend on
    // where the ini file is written. The text has no [Trays] or [Bins] section, so the fields are
    // filled without one being present.
    const std::string file = k.Ini("[GLOBAL]\nTRAYMAP=Trays\nOUTTRAYMAP=Bins\n");
    k.Read({"GLOBAL"});
    EXPECT_EQ(PclCommands().TRAYMAP.str(), file + ";Trays");
    EXPECT_EQ(PclCommands().OUTTRAYMAP.str(), file + ";Bins");
}

// A value is matched without regard to case against the beginning of the language names, and the
// first match in their order wins: "d" gives DANISH although DUTCH begins with it too, so Dutch
// needs more letters. A name that matches none, such as KLINGON, is kept as given.
TEST(KeysConversion, JobLanguageNamesALanguage) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"ger", "GERMAN"},     {"NORW", "NORWEGIAN"}, {"d", "DANISH"},  // the first name that begins so
        {"Dutch", "DUTCH"},    {"KLINGON", "KLINGON"}, {"abcdefghijklmnopqrstuvwxyz1234", ""},
    };
    for (const Case& c : cases) {
        // A new reading for each case, so that every value is read through an object of its own.
        KeyReading k;
        // The seeded value exposes a key that was ignored: the field would still read OLD instead
        // of the expected language.
        PclParse().JOBLANGUAGE = "OLD";
        k.Global(std::string("JOBLANGUAGE=") + c.value);
        EXPECT_EQ(PclParse().JOBLANGUAGE.str(), c.expected) << c.value;
    }
    // The key without a value stands apart from the table because its outcome is the reverse: here
    // the seeded OLD has to survive.
    KeyReading k;
    PclParse().JOBLANGUAGE = "OLD";
    k.Global("JOBLANGUAGE=");
    EXPECT_EQ(PclParse().JOBLANGUAGE.str(), "OLD");
}

// Several keys count only together with their switch. FREE_ESCAPE_CHAR=# without FREE_ESCAPE
// leaves "~", and the two UNICODE keys without SAP_UNICODE leave "$" and 0. When the escape
// character's value is longer than one character and is not a hex escape, its first character is
// used, so "#x" gives "#".
TEST(KeysConversion, TextScalingAndPreparsing) {
    // PCL_SCALINGMACROS=OFF takes effect only when an axis is really scaled. With X at 50 the
    // result "50.00000 100.000000" ends in the switch's 0. With both axes at 100, or no scaling
    // given, the switch stays 1. A factor of -5 is refused, so "100.000001" is the unchanged
    // 100.00000 followed by 1.
    const Row rows[] = {
        {"[GLOBAL]\nPRINTONLYASCII=ON", [] { return N(PclCommands().PRINTONLYASCII); }, "1"},
        {"[GLOBAL]\nFREE_ESCAPE=ON\nFREE_ESCAPE_CHAR=\\x1B", [] { return N(IoParse().FreeEscapeChar); }, "27"},
        {"[GLOBAL]\nFREE_ESCAPE=ON\nFREE_ESCAPE_CHAR=#x", [] { return C(IoParse().FreeEscapeChar); }, "#"},
        {"[GLOBAL]\nFREE_ESCAPE=ON\nFREE_ESCAPE_CHAR=\\x1B2", [] { return C(IoParse().FreeEscapeChar); },
         "\\"},  // no hex escape but four characters
        {"[GLOBAL]\nFREE_ESCAPE_CHAR=#", [] { return C(IoParse().FreeEscapeChar); }, "~"},
        {"[GLOBAL]\nSAP_UNICODE=ON\nUNICODEERRORCHAR=\\x3F\nUNICODEDOUBLEASIENCOURIER=ON",
         [] { return C(PclParse().UNICODEERRORCHAR) + N(PclParse().UNICODEDOUBLEASIENCOURIER); }, "?1"},
        {"[GLOBAL]\nUNICODEERRORCHAR=?\nUNICODEDOUBLEASIENCOURIER=ON",
         [] { return C(PclParse().UNICODEERRORCHAR) + N(PclParse().UNICODEDOUBLEASIENCOURIER); }, "$0"},
        {"[GLOBAL]\nPCL_X_SCALING=50\nPCL_SCALINGMACROS=OFF",
         [] { return F(PclCommands().PCL_X_SCALING) + " " + F(PclCommands().PCL_Y_SCALING) + N(PclCommands().PCL_SCALINGMACROS); },
         "50.00000 100.000000"},
        {"[GLOBAL]\nPCL_X_SCALING=100\nPCL_Y_SCALING=100\nPCL_SCALINGMACROS=OFF",
         [] { return N(PclCommands().PCL_SCALINGMACROS); }, "1"},
        {"[GLOBAL]\nPCL_SCALINGMACROS=OFF", [] { return N(PclCommands().PCL_SCALINGMACROS); }, "1"},
        {"[GLOBAL]\nPCL_X_SCALING=-5\nPCL_Y_SCALING=0\nPCL_SCALINGMACROS=OFF",
         [] { return F(PclCommands().PCL_X_SCALING) + N(PclCommands().PCL_SCALINGMACROS); }, "100.000001"},
        {"[GLOBAL]\nPCL_Y_SCALING=98.5", [] { return F(PclCommands().PCL_Y_SCALING); }, "98.50000"},
        {"[GLOBAL]\nPREPARSING=ON\nWRITEPREPARSECACHE=ON",
         [] { return N(PclParse().PREPARSING) + N(PclParse().WRITEPREPARSECACHE); }, "11"},
    };
    RunTable(rows, std::size(rows));
}

// 2OF5AUTOLENAJUSTMENT=ON has no effect when BARCODES is OFF, and the PostScript scale factor
// stays 0 unless BARCODESPOSTSCRIPT is ON. A readable-text margin of 0 is valid while -1 gives
// 2.00000; the text size correction, in contrast, may be negative.
TEST(KeysConversion, Barcodes) {
    // BARCODEANALYZE takes 2 and 3, but 5 reads 0. The row with an empty [S2] shows that a later
    // section lacking the key keeps the 2 set in [GLOBAL].
    const Row rows[] = {
        {"[GLOBAL]\nBARCODES=OFF\n2OF5AUTOLENAJUSTMENT=ON",
         [] { return N(PclCommands().BARCODES) + N(PclCommands().AUTOLENAJUSTMENT_2OF5); }, "00"},
        {"[GLOBAL]\n2OF5AUTOLENAJUSTMENT=ON", [] { return N(PclCommands().AUTOLENAJUSTMENT_2OF5); }, "1"},
        {"[GLOBAL]\nWUK_BARCODES=OFF\nHPUS_BARCODES=OFF\nCANON_BARCODES=OFF\nBARCODE_2D_OLDVERSION=ON",
         [] {
             // The three vendor switches are turned off and the last one on, so "0001" also checks
             // that the keys do not affect one another.
             return N(PclCommands().WUK_BARCODES) + N(PclCommands().HPUS_BARCODES) + N(PclCommands().CANON_BARCODES) +
                    N(PclParse().BARCODE_2D_OLDVERSION);
         },
         "0001"},
        {"[GLOBAL]\nBARCODESPOSTSCRIPT=ON\nBARCODESPOSTSCRIPTSCALEFACTOR=1.5",
         [] { return N(IoParse().BARCODESPOSTSCRIPT) + F(BarcodeParse().BARCODESPOSTSCRIPTSCALEFACTOR); },
         "11.50000"},
        {"[GLOBAL]\nBARCODESPOSTSCRIPTSCALEFACTOR=1.5", [] { return F(BarcodeParse().BARCODESPOSTSCRIPTSCALEFACTOR); },
         "0.00000"},
        {"[GLOBAL]\nBARCODESPSI_PRINTER=ON", [] { return N(BarcodeParse().BARCODESPSI_PRINTER); }, "1"},
        {"[GLOBAL]\nBARCODE_ERASESTARTSTOP=**", [] { return std::string(BarcodeParse().BARCODE_ERASESTARTSTOP); }, "**"},
        {"[GLOBAL]\nBARCODE_ERASESTARTSTOP=***", [] { return std::string(BarcodeParse().BARCODE_ERASESTARTSTOP); }, ""},
        {"[GLOBAL]\nBARCODE_READABLETEXTMARGIN=0", [] { return F(BarcodeParse().BARCODE_READABLETEXTMARGIN); },
         "0.00000"},
        {"[GLOBAL]\nBARCODE_READABLETEXTMARGIN=-1", [] { return F(BarcodeParse().BARCODE_READABLETEXTMARGIN); },
         "2.00000"},
        {"[GLOBAL]\nBARCODE_TEXTSIZECORRECTION=-0.5", [] { return F(BarcodeParse().BARCODE_TEXTSIZECORRECTION); },
         "-0.50000"},
        {"[GLOBAL]\nBARCODE_ERRORHANDLER=7", [] { return N(BarcodeParse().BARCODE_ERRORHANDLER); }, "7"},
        {"[GLOBAL]\nBARCODEANALYZE=3", [] { return N(BarcodeParse().BARCODEANALYZE); }, "3"},
        {"[GLOBAL]\nBARCODEANALYZE=2\n[S2]\n", [] { return N(BarcodeParse().BARCODEANALYZE); }, "2"},
        {"[GLOBAL]\nBARCODEANALYZE=5", [] { return N(BarcodeParse().BARCODEANALYZE); }, "0"},
    };
    RunTable(rows, std::size(rows));
}

// The Epson scales are taken only with EPSONEMULATION on. Scale limits differ between emulations:
// 0.5 is refused for EPSON_YSCALE and PRE_YSCALE, which read 100, and 0.9 for PPDS_YSCALE, while
// PR_VERSCALE accepts 0.
TEST(KeysConversion, EmulationSwitchesAndTheirSettings) {
    const Row rows[] = {
        {"[GLOBAL]\nPHILIPSEMULATION=ON\nPRINTRONIXEMULATION_VGL=ON\nCOBRABOX_EMULATION=ON",
         [] {
             // All three emulations are switched on in one ini text, and none of them turns
             // another off.
             return N(EmulationsParse().PHILIPSEMULATION) + N(EmulationsParse().PRINTRONIXEMULATION_VGL) +
                    N(EmulationsParse().COBRABOX_EMULATION);
         },
         "111"},
        {"[GLOBAL]\nEPSONEMULATION=ON\nEPSON_XSCALE=1.5\nEPSON_YSCALE=0.5",
         [] { return F(Epson().EPSON_XSCALE) + " " + F(Epson().EPSON_YSCALE); }, "1.50000 100.00000"},
        {"[GLOBAL]\nEPSON_XSCALE=1.5", [] { return F(Epson().EPSON_XSCALE); }, "100.00000"},  // switch off: Init's value
        {"[GLOBAL]\nPRINTRONIXEMULATION_PGL=ON\nPR_PAGEYSIZE=11\nPR_HORSCALE=2\nPR_VERSCALE=0\nPR_SYMBOLSET=ABCD\n"
         "PR_HORMOVE=-3\nPR_VERMOVE=4\nPR_EACHFORMONONEPAGE=ON",
         [] {
             const Printronix_PGLState& p = Printronix_PGL();
             // The stored scales are slightly larger than the given ones: 2 reads 2.00010 and 0
             // reads 0.00010. The moves keep their sign, and a symbol set of four characters is
             // accepted where five are not.
             return F(p.PageYSize) + " " + F(p.HorScale) + " " + F(p.VerScale) + " " + p.SymbolSet + " " +
                    N(p.HorMove) + " " + N(p.VerMove) + " " + N(p.EachFormOnOnePage);
         },
         "11.00000 2.00010 0.00010 ABCD -3 4 1"},
        {"[GLOBAL]\nPRINTRONIXEMULATION_PGL=ON\nPR_SYMBOLSET=ABCDE\nPR_PAGEYSIZE=-1",
         [] { return std::string(Printronix_PGL().SymbolSet) + F(Printronix_PGL().PageYSize); }, "12U8418.00000"},  // both refused: the defaults stay
        {"[GLOBAL]\nPPDS_ENABLE=ON\nPPDS_XMOVE=-1.5\nPPDS_YMOVE=2\nPPDS_XSCALE=2\nPPDS_YSCALE=0.9",
         [] {
             // The -1.00000 at the end is the unset mark of the Y scale, not a factor; code using
             // it has to tell the two apart. The X move, however, is a real negative value.
             return F(PPDS().XMove) + " " + F(PPDS().YMove) + " " + F(PPDS().XScale) + " " + F(PPDS().YScale);
         },
         "-1.50000 2.00000 2.00000 -1.00000"},  // not given: not set
        {"[GLOBAL]\nPRESCRIBE=ON\nPRE_XSCALE=1.5\nPRE_YSCALE=0.5\nPRE_XMOVE=0\nPRE_YMOVE=2.5\n"
         "PRE_XMOVE_LANDSCAPE=-1\nPRE_YMOVE_LANDSCAPE=3",
         [] {
             const KYO& k = Kyo();
             // The stored X scale is 0.00001 above the given 1.5, a smaller addition than for the
             // PGL scales. Landscape moves have fields of their own, so -1 and 3 leave the 0 and
             // 2.5 of the other pair untouched.
             return F(k.fXScalePercent) + " " + F(k.fYScalePercent) + " " + F(k.fXMove) + " " + F(k.fYMove) +
                    " " + F(k.fXMoveLandscape) + " " + F(k.fYMoveLandscape);
         },
         "1.50001 100.00000 0.00000 2.50000 -1.00000 3.00000"},
    };
    RunTable(rows, std::size(rows));
}

}  // namespace qor
