// Handlers of the PRESCRIBE reader for page layout and cursor commands, and job, paper and finishing commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// Shared operations of the page layout, also used by the font, text and
// FRPO commands. Each appends PCL to the text.
// The orientation (0 portrait, 90 landscape; 180 and 270 as 0 and 90) with
// registration, margins and the cursor; returns the text.
std::string& SetKyoOrientation(std::int32_t angle, std::string& text);
// What SetKyoOrientation records of the orientation, without its text.
void RecordKyoOrientation(std::int32_t angle);
// Whether the text of SetKyoOrientation is certain to be shorter than room
// bytes without building it (its numbers are all small enough), so that a
// caller who drops the text need not build it to learn that it would be cut.
bool KyoOrientationTextFits(std::size_t room);
// A bound on the length of the text of SetKyoOrientation while
// KyoOrientationTextFits holds (the longest is 164).
inline constexpr std::size_t kKyoOrientationTextMost = 200;
// The left and top margins and the tracked cursor position.
void DoSetMargins(std::string& text);
// The fixed HMI (or the pitch text of the font commands) and VMI, unless the
// font mode flags keep them from being sent again.
void AddCpiLineSpacing(std::string& text);
// Sets the left margin from a value in the current unit; the text becomes
// its PCL. Returns the text's length.
std::size_t SetLeftMargin(std::string& text, float value);
// The PCL page-size code of a PRESCRIBE paper size; 0 for none.
std::int32_t SetKyoPageSize(std::int32_t code);

// Page layout and cursor commands.
void KyoMap(KyoCall& call);
void KyoMzp(KyoCall& call);
void KyoMrp(KyoCall& call);
void KyoMrpa(KyoCall& call);
void KyoPdir(KyoCall& call);
void KyoRgst(KyoCall& call);
void KyoScp(KyoCall& call);
void KyoRpp(KyoCall& call);
void KyoScu(KyoCall& call);
void KyoRpu(KyoCall& call);
void KyoSlm(KyoCall& call);
void KyoStm(KyoCall& call);
void KyoSbm(KyoCall& call);
void KyoSlpi(KyoCall& call);
void KyoSls(KyoCall& call);
void KyoSpl(KyoCall& call);
void KyoSpo(KyoCall& call);
void KyoSpsz(KyoCall& call);

// Job, paper and finishing commands.
void KyoPage(KyoCall& call);
void KyoCass(KyoCall& call);
void KyoPsrc(KyoCall& call);
void KyoCopy(KyoCall& call);
void KyoDupx(KyoCall& call);
void KyoDxpg(KyoCall& call);
void KyoJob(KyoCall& call);
void KyoJobp(KyoCall& call);
void KyoJobs(KyoCall& call);
void KyoJobt(KyoCall& call);
void KyoJog(KyoCall& call);
void KyoMtyp(KyoCall& call);
void KyoResl(KyoCall& call);
void KyoRes(KyoCall& call);
void KyoScrc(KyoCall& call);
void KyoSem(KyoCall& call);
void KyoStpl(KyoCall& call);
void KyoStak(KyoCall& call);
void KyoCcpy(KyoCall& call);

}  // namespace qor
