// The OMR key group of a section: OMR_ENABLED and, while it is on, the
// inserter type, the mark geometry, the sequence control with its counter
// file kept between jobs, parity, position, page limits and the Pitney
// switches (BarcodeParse().OmrValues).
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_keys.h"
#include "base/bounded_text.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/counter_file.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"

namespace qor {

using namespace keys;

namespace {

constexpr std::size_t kCounterFileReadLimit = 19;

struct InserterName {
    const char* name;
    std::uint8_t type;
};
// Compared over the length of the name, in this order.
constexpr InserterName kInserters[] = {
    {"HEFTER-BASIS", 2},        {"HEFTER-SEQUENZ", 3},     {"PFE_AUTOMAILER_2_3", 4},
    {"PITNEYBOWES_BASIC", 5},   {"PITNEYBOWES_SEQUENZ", 7}, {"FRANCOTYP", 6},
    {"HEFTER SI2200 SMALL", 8}, {"HEFTER SI2200 FULL", 9},  {"Kern", 10},
    {"Neopost 2 row", 11},      {"HEFTER SI4200/4400", 12},
};

// A control is a power of two up to 32, so that a counter running from 0 to control - 1 fills
// whole bit positions. 0 passes too: the counter file is then still handled, though no sequence
// positions follow from it.
bool IsSequenceControl(std::int32_t n) { return n == 0 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

// Sets the type that the later readers branch on, so it has to run before them. An empty OMR_TYPE
// leaves the record as it was, and a name that matches no entry of the table gives type 1.
void ReadInserterType(const char* section, OmrValuesRec& omr) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "OMR_TYPE", value, sizeof value);
    if (value[0] == '\0') return;
    omr.OmrType = 1;
    for (const InserterName& i : kInserters) {
        if (StartsNoCase(value, i.name)) {
            omr.OmrType = i.type;
            break;
        }
    }
    if (omr.OmrType == 3) omr.OmrCollectJobs = 1;
    if (omr.OmrType == 12) {
        if (ReadValue(section, "OMR_ADDONFEEDERBITS", value, sizeof value) &&
            (EqualNoCase(value, "ON") || Number(value) == 1)) {
            omr.OmrAddOnFeederBits = 1;
        }
    } else if (omr.OmrType == 1) {
        if (ReadValue(section, "OMR_ADDONFEEDERBITS", value, sizeof value)) {
            ReplaceVariablesIn(value, sizeof value);
            const std::int32_t bits = Number(value);
            // Only 1 to 5 is stored as the number of feeder positions. A larger number, such as 7,
            // switches them off, while 0 or a negative one leaves the earlier value in place.
            if (bits >= 1 && bits <= 5) omr.OmrAddOnFeederBits = bits;
            if (bits > 5) omr.OmrAddOnFeederBits = 0;
        }
        GetKeyOnOff(&omr.OmrAddMoveOut, section, "OMR_ADDMOVEOUT");
        GetKeyOnOff(&omr.OmrCollectBar, section, "OMR_COLLECTBAR");
    }
    LogF(50, "OMR Barcode  Type %u", static_cast<unsigned>(omr.OmrType));
}

void ReadMarkSize(const char* section, const char* key, float& field) {
    char value[kValueSize];
    if (!ReadValue(section, key, value, sizeof value)) return;
    ReplaceVariablesIn(value, sizeof value);
    const float f = Float(value);
    // Zero and negative sizes are ignored, so the field keeps the value it had before.
    if (f > 0.0f) field = f;
}

// The sequence control the inserter type asks for; false when there is none
// (and the counter file is left alone).
bool ReadSequenceControl(const char* section, OmrValuesRec& omr, std::int32_t* control) {
    char value[kValueSize];
    // The result decides whether ReadOmrKeys stores the control and opens the counter file. Types
    // 3 and 10 have a fixed control and do not look at OMR_SEQUENCECONTROL; type 5 has none.
    switch (omr.OmrType) {
        case 5:
            return false;
        case 3:
            *control = 2;
            return true;
        case 10:
            omr.OmrPC = 0;
            omr.OmrKernShift = 0;
            omr.OmrAddMoveOut = 1;
            *control = 16;
            return true;
        case 4:
            if (!ReadValue(section, "OMR_SEQUENCECONTROL", value, sizeof value)) return false;
            *control = Number(value);
            // Type 4 replaces an unsuitable number by 32, so 5 becomes 32. The default branch
            // rejects 5 instead, and then neither the control nor the counters are touched.
            if (*control != 2 && *control != 4 && *control != 8 && *control != 16 && *control != 32) *control = 32;
            return true;
        case 12:
        case 6:
            GetKeyOnOff(&omr.OmrFrancotypNoStop, section, "OMR_FRANCOTYP_NoSTOP");
            [[fallthrough]];
        default:
            if (!ReadValue(section, "OMR_SEQUENCECONTROL", value, sizeof value)) return false;
            *control = Number(value);
            return IsSequenceControl(*control);
    }
}

// The counter file of the printer (and out-tray) in the working directory.
// Names from job data lose their path characters.
std::string CounterFileName() {
    char name[kValueSize] = {};
    if (GetPtrToVariable("#PRINTERNAME#", kKindVariable) != nullptr) {
        std::strcpy(name, "#PRINTERNAME#.omr");
    } else {
        std::strcpy(name, "COUNT.OMR");
    }
    // The tray is added after the extension, giving COUNT.OMR_ and then the tray, so each tray
    // counts in a file of its own. The placeholders are put in only when their variables exist,
    // and are resolved together below.
    if (GetPtrToVariable("#OMR_OUTTRAY#", kKindVariable) != nullptr) std::strcat(name, "_#OMR_OUTTRAY#");
    ReplaceVariablesInFileName(name, sizeof name);
    return WorkingDirectory.str() + name;
}

// Opens and locks the counter file; it stays open and locked until the
// tear-down writes it. Another job holds it for the whole of its conversion:
// the wait for it is bounded (the job ends when it runs out, rather than
// print a number another job may print too).
std::FILE* OpenCounterFile(const std::string& path, int* error) {
    const int fd = OpenLockedCounterFile(path.c_str(), error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r+");
    // The descriptor has no stream to own it here, so it is closed by hand. errno is saved first,
    // because close may change it.
    if (f == nullptr) {
        *error = errno;
        ::close(fd);
    }
    return f;
}

// Takes the counters over from the job before, but only with OMR_COLLECTJOBS on; otherwise no file
// is opened. It needs the type and OmrSequenceControl already in the record, since both decide how
// the stored number is read.
void ReadCounterFile(const char* section, OmrValuesRec& omr) {
    std::uint8_t collect = 0;
    GetKeyOnOff(&collect, section, "OMR_COLLECTJOBS");
    if (collect != 1) {
        if (omr.OmrType == 12) omr.OmrPC = 1;
        return;
    }
    omr.OmrCollectJobs = 1;
    const std::string path = CounterFileName();
    // A file left open by an earlier section is closed before the pointer is replaced; otherwise
    // its stream would be lost without being closed.
    if (omr.OmrCounterFile != nullptr) {
        std::fclose(omr.OmrCounterFile);
        omr.OmrCounterFile = nullptr;
    }
    int error = 0;
    omr.OmrCounterFile = OpenCounterFile(path, &error);
    // A failed open does not stop the reading of the section: the counters start at 0 and the null
    // file pointer stays in the record.
    if (omr.OmrCounterFile == nullptr) {
        omr.OmrGC = 0;
        omr.OmrPC = 0;
        LogF(10, "Could not open OMR file for read %s error: %u", path.c_str(), static_cast<unsigned>(error));
        WarnLockUnavailable(path, error, "the OMR counters start at 0");
        return;
    }
    const std::string text = ReadCounterText(::fileno(omr.OmrCounterFile), kCounterFileReadLimit);
    const std::int32_t v = ts_atoi(text.c_str());
    if (v >= 0) {
        // Type 3 packs two counters into one number: 23 means OmrPC 2 and OmrGC 3. Type 10 stores
        // only whether the shift is on. The others take the number only below the control: with
        // control 8 a stored 7 is used, and a stored 8 leaves OmrPC alone.
        if (omr.OmrType == 3) {
            omr.OmrPC = v / 10;
            omr.OmrGC = v % 10;
        } else if (omr.OmrType == 10) {
            if (v == 1) omr.OmrKernShift = 1;
        } else if (omr.OmrSequenceControl > v) {
            omr.OmrPC = v;
        }
    }
    LogF(50, "OMR Sequence control read values: GC %u PC %u", static_cast<unsigned>(omr.OmrGC),
         static_cast<unsigned>(omr.OmrPC));
    if (omr.OmrType == 3) {
        const std::int32_t pages = GetIntVariable("#PREPARSEPAGECOUNT#");
        if (pages != -1) {
            // Type 3 counts down while the pages are drawn, so the start is set ahead by the
            // number of pages less one. With 6 pages and a stored 2 the start is (1 + 2) % 4 = 3;
            // the pages then show 3, 2, 1, 0, 3, 2 and end on the stored value. With no pages the
            // remainder can be negative, which the next line brings back into 0 to 3.
            const std::int32_t start = ((pages - 1) % 4 + omr.OmrPC) % 4;
            omr.OmrPC = start < 0 ? start + 4 : start;
            LogF(50, "OMR Sequence control start values for sequence control: GC %u PC %u",
                 static_cast<unsigned>(omr.OmrGC), static_cast<unsigned>(omr.OmrPC));
            // One above the start value, with 3 going round to 0.
            omr.OmrNextPC = omr.OmrPC + 1 == 4 ? 0 : omr.OmrPC + 1;
        }
    }
    if (omr.OmrType == 10) {
        std::uint8_t safetyLine = 0;
        GetKeyOnOff(&safetyLine, section, "OMR_SAFETYLINE");
        // The switch is passed on as a variable, which the drawing of type 10 looks up on each
        // page.
        AddChangeVariable(0, "#OMR_SAFETYLINE#", safetyLine == 1 ? "ON" : "OFF", kKindVariable, 0);
    }
}

// OMR_POSITION: first and second position, angle, offset, separated by ','.
void ReadPosition(const char* section, OmrValuesRec& omr) {
    char value[kValueSize];
    if (!ReadValue(section, "OMR_POSITION", value, sizeof value)) return;
    ReplaceVariablesIn(value, sizeof value);
    const char* p = value;
    // Each pass reads one field and moves behind the next comma; a list that ends early leaves the
    // remaining fields unchanged. Numbers that are not positive also keep the earlier value.
    for (int field = 0; field < 4 && p != nullptr; ++field) {
        switch (field) {
            case 0:
                if (Float(p) > 0.0f) omr.OmrPosX = Float(p);
                break;
            case 1:
                if (Float(p) > 0.0f) omr.OmrPosY = Float(p);
                break;
            case 2: {
                const std::int32_t angle = Number(p);
                // Only the four right angles are taken; 45, for example, leaves the angle as it
                // was.
                if (angle == 0 || angle == 90 || angle == 180 || angle == 270) omr.OmrAngle = angle;
                break;
            }
            default:
                if (Float(p) > 0.0f) omr.OmrSecondRowOffset = Float(p);
                break;
        }
        p = std::strchr(p, ',');
        if (p != nullptr) ++p;
    }
}

void ReadPageKeys(const char* section, OmrValuesRec& omr) {
    char value[kValueSize];
    if (ReadValue(section, "OMR_MAXCOLLECTPAGES", value, sizeof value) && Number(value) > 0) {
        ReplaceVariablesIn(value, sizeof value);
        const std::int32_t n = Number(value);
        omr.OmrMaxCollectPages = n;
        AddChangeIntVariable("#OMR_MAXCOLLECTPAGES#", n);
    }
    if (ReadValue(section, "OMR_USEREADPAGECOUNTER", value, sizeof value)) {
        ReplaceVariablesIn(value, sizeof value);
        std::int32_t n = Number(value);
        // Text that gives 0 as a number is tried as the name of a variable, so the key may hold
        // either a page number or a name.
        if (n == 0) n = GetIntVariable(value);
        if (n > 0) {
            // Both fields start equal. Drawing lowers only OmrReadPageCounter, so the other keeps
            // the number that was read.
            omr.OmrReadPageCounterSet = n;
            omr.OmrReadPageCounter = n;
        }
    }
    if (ReadValue(section, "OMR_PRINTONPAGESIDE", value, sizeof value)) {
        ReplaceVariablesIn(value, sizeof value);
        // Only the first character counts: 0 prints on every page, 1 on odd pages and 2 on even
        // ones.
        if (value[0] >= '0' && value[0] <= '2') omr.OmrPrintOnPageSide = value[0] - '0';
    }
}

}  // namespace

// Reads the keys in the order of their dependence: the type first, then the control, then the
// counter file, which is checked against that control. With OMR off nothing else is read, and no
// counter file is opened or locked.
void ReadOmrKeys(const char* section) {
    OmrValuesRec& omr = BarcodeParse().OmrValues;
    GetKeyOnOff(&omr.OmrEnabled, section, "OMR_ENABLED");
    if (omr.OmrEnabled != 1) return;

    ReadInserterType(section, omr);
    ReadMarkSize(section, "OMR_LINEWIDTH", omr.OmrLineWidth);
    ReadMarkSize(section, "OMR_LINEHEIGHT", omr.OmrLineHeight);
    ReadMarkSize(section, "OMR_LINEDISTANCE", omr.OmrLineDistance);

    std::int32_t control = 0;
    if (ReadSequenceControl(section, omr, &control)) {
        omr.OmrSequenceControl = control;
        ReadCounterFile(section, omr);
    }

    // Type 4 has parity on and type 5 has it off, whatever OMR_PARITY says; the key is read only
    // for the other types.
    if (omr.OmrType == 4) {
        omr.OmrParity = 1;
    } else if (omr.OmrType == 5) {
        omr.OmrParity = 0;
    } else {
        GetKeyOnOff(&omr.OmrParity, section, "OMR_PARITY");
    }
    ReadPosition(section, omr);
    ReadPageKeys(section, omr);
    GetKeyOnOff(&omr.OmrPitneyReverse, section, "OMR_PITNEY_REVERSEMODE");
    GetKeyOnOff(&omr.OmrPitneyFlipEocBoc, section, "OMR_PITNEY_FLIP_EOC_BOC");
}

}  // namespace qor
