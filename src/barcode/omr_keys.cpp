// The OMR key group of a section: OMR_ENABLED and, while it is on, the
// inserter type, the mark geometry, the sequence control with its counter
// file kept between jobs, parity, position, page limits and the Pitney
// switches (BarcodeParse().OmrValues).
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_keys.h"
#include "base/bounded_text.h"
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

// Further attempts to open the counter file while another job holds it.
constexpr int kCounterFileAttempts = 1200;
constexpr long kCounterFilePauseNanoseconds = 100L * 1000 * 1000;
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

bool IsSequenceControl(std::int32_t n) { return n == 0 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

void PauseBeforeNextAttempt() {
    struct timespec left {0, kCounterFilePauseNanoseconds};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void ReadInserterType(const char* section, OmrValuesRec& omr) {
    char value[kValueSize];
    ReadIniStringSetting(Command_FileName.c_str(), section, "OMR_TYPE", value, sizeof value);
    if (value[0] == '\0') return;
    omr.InserterType = 1;
    for (const InserterName& i : kInserters) {
        if (StartsNoCase(value, i.name)) {
            omr.InserterType = i.type;
            break;
        }
    }
    if (omr.InserterType == 3) omr.CollectJobs = 1;
    if (omr.InserterType == 12) {
        if (ReadValue(section, "OMR_ADDONFEEDERBITS", value, sizeof value) &&
            (EqualNoCase(value, "ON") || Number(value) == 1)) {
            omr.FeederBits = 1;
        }
    } else if (omr.InserterType == 1) {
        if (ReadValue(section, "OMR_ADDONFEEDERBITS", value, sizeof value)) {
            ReplaceVariablesIn(value, sizeof value);
            const std::int32_t bits = Number(value);
            if (bits >= 1 && bits <= 5) omr.FeederBits = bits;
            if (bits > 5) omr.FeederBits = 0;
        }
        GetKeyOnOff(&omr.MoveOutBit, section, "OMR_ADDMOVEOUT");
        GetKeyOnOff(&omr.CollectBit, section, "OMR_COLLECTBAR");
    }
    LogF(50, "OMR Barcode  Type %u", static_cast<unsigned>(omr.InserterType));
}

void ReadMarkSize(const char* section, const char* key, float& field) {
    char value[kValueSize];
    if (!ReadValue(section, key, value, sizeof value)) return;
    ReplaceVariablesIn(value, sizeof value);
    const float f = Float(value);
    if (f > 0.0f) field = f;
}

// The sequence control the inserter type asks for; false when there is none
// (and the counter file is left alone).
bool ReadSequenceControl(const char* section, OmrValuesRec& omr, std::int32_t* control) {
    char value[kValueSize];
    switch (omr.InserterType) {
        case 5:
            return false;
        case 3:
            *control = 2;
            return true;
        case 10:
            omr.PC = 0;
            omr.ToggleBit = 0;
            omr.MoveOutBit = 1;
            *control = 16;
            return true;
        case 4:
            if (!ReadValue(section, "OMR_SEQUENCECONTROL", value, sizeof value)) return false;
            *control = Number(value);
            if (*control != 2 && *control != 4 && *control != 8 && *control != 16 && *control != 32) *control = 32;
            return true;
        case 12:
        case 6:
            GetKeyOnOff(&omr.NoStop, section, "OMR_FRANCOTYP_NoSTOP");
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
    if (GetPtrToVariable("#OMR_OUTTRAY#", kKindVariable) != nullptr) std::strcat(name, "_#OMR_OUTTRAY#");
    ReplaceVariablesInFileName(name, sizeof name);
    return WorkingDirectory.str() + name;
}

// Opens and locks the counter file; it stays open and locked until the
// tear-down writes it. Waits only while another job holds the lock.
std::FILE* OpenCounterFile(const std::string& path, int* error) {
    for (int attempt = 0; attempt <= kCounterFileAttempts; ++attempt) {
        bool lockedElsewhere = false;
        const int fd = OpenLockedCounterFile(path.c_str(), false, error, &lockedElsewhere);
        if (fd >= 0) {
            std::FILE* f = ::fdopen(fd, "r+");
            if (f == nullptr) {
                *error = errno;
                ::close(fd);
            }
            return f;
        }
        if (!lockedElsewhere) return nullptr;
        PauseBeforeNextAttempt();
    }
    return nullptr;
}

void ReadCounterFile(const char* section, OmrValuesRec& omr) {
    std::uint8_t collect = 0;
    GetKeyOnOff(&collect, section, "OMR_COLLECTJOBS");
    if (collect != 1) {
        if (omr.InserterType == 12) omr.PC = 1;
        return;
    }
    omr.CollectJobs = 1;
    const std::string path = CounterFileName();
    if (omr.CounterFile != nullptr) {
        std::fclose(omr.CounterFile);
        omr.CounterFile = nullptr;
    }
    int error = 0;
    omr.CounterFile = OpenCounterFile(path, &error);
    if (omr.CounterFile == nullptr) {
        omr.GC = 0;
        omr.PC = 0;
        LogF(10, "Could not open OMR file for read %s error: %u", path.c_str(), static_cast<unsigned>(error));
        return;
    }
    const std::string text = ReadCounterText(::fileno(omr.CounterFile), kCounterFileReadLimit);
    const std::int32_t v = ts_atoi(text.c_str());
    if (v >= 0) {
        if (omr.InserterType == 3) {
            omr.PC = v / 10;
            omr.GC = v % 10;
        } else if (omr.InserterType == 10) {
            if (v == 1) omr.ToggleBit = 1;
        } else if (omr.SequenceControl > v) {
            omr.PC = v;
        }
    }
    LogF(50, "OMR Sequence control read values: GC %u PC %u", static_cast<unsigned>(omr.GC),
         static_cast<unsigned>(omr.PC));
    if (omr.InserterType == 3) {
        const std::int32_t pages = GetIntVariable("#PREPARSEPAGECOUNT#");
        if (pages != -1) {
            const std::int32_t start = ((pages - 1) % 4 + omr.PC) % 4;
            omr.PC = start < 0 ? start + 4 : start;
            LogF(50, "OMR Sequence control start values for sequence control: GC %u PC %u",
                 static_cast<unsigned>(omr.GC), static_cast<unsigned>(omr.PC));
            omr.NextPageCounter = omr.PC + 1 == 4 ? 0 : omr.PC + 1;
        }
    }
    if (omr.InserterType == 10) {
        std::uint8_t safetyLine = 0;
        GetKeyOnOff(&safetyLine, section, "OMR_SAFETYLINE");
        AddChangeVariable(0, "#OMR_SAFETYLINE#", safetyLine == 1 ? "ON" : "OFF", kKindVariable, 0);
    }
}

// OMR_POSITION: first and second position, angle, offset, separated by ','.
void ReadPosition(const char* section, OmrValuesRec& omr) {
    char value[kValueSize];
    if (!ReadValue(section, "OMR_POSITION", value, sizeof value)) return;
    ReplaceVariablesIn(value, sizeof value);
    const char* p = value;
    for (int field = 0; field < 4 && p != nullptr; ++field) {
        switch (field) {
            case 0:
                if (Float(p) > 0.0f) omr.FirstPosition = Float(p);
                break;
            case 1:
                if (Float(p) > 0.0f) omr.SecondPosition = Float(p);
                break;
            case 2: {
                const std::int32_t angle = Number(p);
                if (angle == 0 || angle == 90 || angle == 180 || angle == 270) omr.Angle = angle;
                break;
            }
            default:
                if (Float(p) > 0.0f) omr.Offset = Float(p);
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
        omr.MaxPagesCollected = n;
        AddChangeIntVariable("#OMR_MAXCOLLECTPAGES#", n);
    }
    if (ReadValue(section, "OMR_USEREADPAGECOUNTER", value, sizeof value)) {
        ReplaceVariablesIn(value, sizeof value);
        std::int32_t n = Number(value);
        if (n == 0) n = GetIntVariable(value);
        if (n > 0) {
            omr.ReadPageCounterStart = n;
            omr.ReadPageCounter = n;
        }
    }
    if (ReadValue(section, "OMR_PRINTONPAGESIDE", value, sizeof value)) {
        ReplaceVariablesIn(value, sizeof value);
        if (value[0] >= '0' && value[0] <= '2') omr.PageSide = value[0] - '0';
    }
}

}  // namespace

void ReadOmrKeys(const char* section) {
    OmrValuesRec& omr = BarcodeParse().OmrValues;
    GetKeyOnOff(&omr.OmrOn, section, "OMR_ENABLED");
    if (omr.OmrOn != 1) return;

    ReadInserterType(section, omr);
    ReadMarkSize(section, "OMR_LINEWIDTH", omr.MarkWidth);
    ReadMarkSize(section, "OMR_LINEHEIGHT", omr.MarkHeight);
    ReadMarkSize(section, "OMR_LINEDISTANCE", omr.MarkDistance);

    std::int32_t control = 0;
    if (ReadSequenceControl(section, omr, &control)) {
        omr.SequenceControl = control;
        ReadCounterFile(section, omr);
    }

    if (omr.InserterType == 4) {
        omr.Parity = 1;
    } else if (omr.InserterType == 5) {
        omr.Parity = 0;
    } else {
        GetKeyOnOff(&omr.Parity, section, "OMR_PARITY");
    }
    ReadPosition(section, omr);
    ReadPageKeys(section, omr);
    GetKeyOnOff(&omr.PitneyReverse, section, "OMR_PITNEY_REVERSEMODE");
    GetKeyOnOff(&omr.PitneyFlip, section, "OMR_PITNEY_FLIP_EOC_BOC");
}

}  // namespace qor
