// The date variables of a cycle: weekday and month names in five languages,
// numeric dates, a serial stamp and the time, from CurrentTime().
//
// Names with letters outside ASCII are written in ISO 8859-1 (German,
// Spanish) and ISO 8859-2 (Polish), as the printers' symbol sets expect them.
#include <cstdio>
#include <ctime>

#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"

namespace qor {

namespace {

// The arrays are indexed directly with tm_wday and tm_mon, so the position of a name is all that
// ties it to a date.
struct Language {
    const char* suffix;  // of the variable names
    const char* weekdays[7];
    const char* months[12];
};

// Weekdays from Sunday, months from January.
constexpr Language kEnglish{"",
                            {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                            {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                             "October", "November", "December"}};
constexpr Language kGerman{"_D",
                           {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
                           {"Januar", "Februar", "M\xE4rz", "April", "Mai", "Juni", "Juli", "August", "September",
                            "Oktober", "November", "Dezember"}};
// The Spanish Saturday is split into two literals because b, a and d are hex digits: unsplit, they
// would be taken into the \xE1 escape. The Polish October is split for its d in the same way.
constexpr Language kSpanish{"_SP",
                            {"Domingo", "Lunes", "Martes", "Mi\xE9rcoles", "Jueves", "Viernes", "S\xE1" "bado"},
                            {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre",
                             "Octubre", "Noviembre", "Diciembre"}};
constexpr Language kItalian{"_IT",
                            {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"},
                            {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
                             "Settembre", "Ottobre", "Novembre", "Dicembre"}};
// ISO 8859-2: 0xA6 capital S acute, 0xB1 a ogonek, 0xB6 small s acute, 0xBC
// small z acute.
constexpr Language kPolish{"_PL",
                           {"Niedziela", "Poniedzialek", "Wtorek", "\xA6roda", "Czwartek", "Pi\xB1tek", "Sobota"},
                           {"Stycznia", "Lutego", "Marca", "Kwietnia", "Maja", "Czerwca", "Lipca", "Sierpnia",
                            "Wrze\xB6nia", "Pa\xBC" "dziernika", "Listopada", "Grudnia"}};

constexpr const Language* kLanguages[] = {&kEnglish, &kGerman, &kSpanish, &kItalian, &kPolish};

void Set(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }

// Builds the name between two # signs: WEEKDAY with _D gives #WEEKDAY_D#, and the empty English
// suffix gives plain #WEEKDAY#.
void SetNamed(const char* stem, const char* suffix, const char* value) {
    char name[64];
    std::snprintf(name, sizeof name, "#%s%s#", stem, suffix);
    Set(name, value);
}

}  // namespace

// Sets the date variables from a single reading of the clock, in local time, so that they agree
// even when a call runs across midnight. Nothing is set unless !DIMM_EMULATION! reads as -1.
void AddVariableDates() {
    if (GetIntVariable("!DIMM_EMULATION!") != -1) return;

    const std::time_t now = CurrentTime().seconds;
    std::tm t{};
    // The range tests guard the name arrays, which are indexed with these two fields below.
    if (localtime_r(&now, &t) == nullptr || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) return;
    const int day = t.tm_mday;
    // tm_mon counts from 0 and tm_year from 1900: for 5 March 2024 they hold 2 and 124, giving
    // month 3 and year 2024.
    const int month = t.tm_mon + 1;
    const int year = t.tm_year + 1900;

    for (const Language* l : kLanguages) SetNamed("WEEKDAY", l->suffix, l->weekdays[t.tm_wday]);
    for (const Language* l : kLanguages) SetNamed("MONTH", l->suffix, l->months[t.tm_mon]);

    // One buffer serves all the values, so each is handed to Set before the next is formatted.
    char v[64];
    // Day and month are not padded here, unlike in the forms below: 5 March 2024 gives 5.3.2024,
    // but 03/05/2024 for #DATENUM_US#.
    std::snprintf(v, sizeof v, "%i.%i.%i", day, month, year);
    Set("#DATENUM#", v);
    std::snprintf(v, sizeof v, "%.2i/%.2i/%i", month, day, year);
    Set("#DATENUM_US#", v);
    std::snprintf(v, sizeof v, "%.2i%.2i%i", day, month, year);
    Set("#DATEDDMMYYYY#", v);
    std::snprintf(v, sizeof v, "%.2i%.2i%i", month, day, year);
    Set("#DATEMMDDYYYY#", v);
    std::snprintf(v, sizeof v, "%i", year);
    Set("#YEARNUM#", v);
    std::snprintf(v, sizeof v, "%.2i", month);
    Set("#MONTHNUM#", v);
    // Fixed widths from the year down to the second make later stamps sort after earlier ones as
    // text: 5 March 2024, 09:07:02 gives 20240305090702.
    std::snprintf(v, sizeof v, "%4i%02i%02i%02i%02i%02i", year, month, day, t.tm_hour, t.tm_min, t.tm_sec);
    Set("#DATESERIAL#", v);
    std::snprintf(v, sizeof v, "%i %s %i", day, kEnglish.months[t.tm_mon], year);
    Set("#DATETEXT#", v);
    // English is left out because its text was just set under the name without a suffix.
    for (const Language* l : {&kPolish, &kSpanish, &kItalian, &kGerman}) {
        std::snprintf(v, sizeof v, "%i %s %i", day, l->months[t.tm_mon], year);
        SetNamed("DATETEXT", l->suffix, v);
    }
    std::snprintf(v, sizeof v, "%02i:%02i:%02i", t.tm_hour, t.tm_min, t.tm_sec);
    Set("#ACTTIME#", v);
    std::snprintf(v, sizeof v, "%.2i", day);
    Set("#TODAYNUM#", v);
}

// Returns value unchanged on both paths, whether or not the time was set. Without a Commands
// record or a search list there is nowhere to put the variable, so the call does nothing else.
std::int32_t AddProcessTime(std::int32_t value) {
    if (Commands == nullptr || ConfigCommands().SearchList == nullptr) return value;
    char now[255] = {};
    AddTimeToString(now, sizeof now, 0, 1);
    AddChangeVariable(0, "#VAR_PROCESS_TIME#", now, kKindVariable, 0);
    return value;
}

}  // namespace qor
