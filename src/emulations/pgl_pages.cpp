// PGL page handling: form feeds, NORMAL, PAPER and the placement of form
// executions one below the other on the physical page.
#include <cstring>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "emulations/pgl.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// Bytes put in front of the rest buffer, so that they are read next.
void PutInFrontOfRest(const std::uint8_t* bytes, std::uint32_t count) {
    if (count == 0) return;
    EmulationUnread& rest = MemberUnread(kPglSlot);
    const std::uint32_t kept = rest.Length();
    rest.Add(bytes, count, true);
    if (rest.Length() == kept) LogF(10, "PGL: %u bytes could not be kept for the next call", count);
}

}  // namespace

std::string& SetComingTopPos(std::string& out) {
    Printronix_PGLState& p = Printronix_PGL();
    out.clear();
    const Printronix_PGL_ExecuteForm* head = p.FormStack;
    if (head == nullptr) return out;
    const float line = PglLine();
    const auto place = [&](float bottom) {
        if (bottom > p.PageYSize) {
            p.PendingReposition = -2.0f;
            return;
        }
        // The form's top at the page's top, by the registration offset.
        out.clear();
        PclWriter w(out);
        w.Page().TopOffset(num::Fixed(p.ActVerPos - line, 0)).LeftOffset(0);
        w.Byte('\n').Cursor().ToX(kNoValue).ToY(kNoValue);
    };
    if (p.ActVerPos > 0.0f) {
        if (p.EachFormOnOnePage != 0) {
            p.PendingReposition = -2.0f;
        } else if (head->length > 0.0f) {
            const float h = p.ScaleMode == 1 ? head->length * 0.72f * p.VerScale / static_cast<float>(p.DotVerDPI)
                                             : head->length * p.VerScale / 10.0f;
            place(p.ActVerPos + h - line);
        } else if (head->measured > 0.0f) {
            place(p.ActVerPos + head->measured);
        } else {
            p.PendingReposition = -2.0f;
        }
    }
    if (p.PendingReposition == -2.0f || p.ActVerPos == 0.0f) {
        p.PendingReposition = -1.0f;
        out.clear();
        PclWriter w(out);
        if (p.FormFeedMode != 0) w.Byte('\f').Page().LeftOffset(kNoValue).TopOffset(kNoValue);
        else w.Page().Tray(0).LeftOffset(0).TopOffset(0);
        p.ActVerPos = 0.0f;
    }
    return out;
}

void PglNormal(PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    const float line = PglLine();
    if (p.PendingReposition < 0.0f) p.PendingReposition = 0.0f;
    p.PendingReposition += p.MaxVerPos - line;
    SetPrintronix_PGL_Normal();
    if (p.PendingReposition > 0.0f) {
        out.Clear();
        out.Pcl([&](PclFixedWriter& w) {
            w.Page().TopOffset(kNoValue).LeftOffset(kNoValue);
            w.Cursor().ToX(kNoValue).ToY(num::Fixed(static_cast<float>(p.VerMove) + p.ActVerPos, 2));
        });
    }
}

void PglPaper(const char* line, PglOut& out) {
    const char* s = std::strchr(line, ';');
    if (s == nullptr) return;
    ++s;
    if (std::strstr(s, "EJECT") != nullptr) out.Set("\f");
    if (const char* r = std::strstr(s, "ROTATE"); r != nullptr) {
        const bool landscape = ts_atoi(r + 6) > 0;
        out.Clear();
        out.Pcl([&](PclFixedWriter& w) { w.Page().Orientation(landscape ? PclNum(1) : kNoValue); });
    }
}

void PglFormFeed(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    ++pos;
    if (p.FormFeedMode == 0) {
        p.PendingReposition = -1.0f;
        p.ActVerPos = 0.0f;
        out.Clear();
        out.Pcl([](PclFixedWriter& w) { w.Page().Tray(0).LeftOffset(kNoValue).TopOffset(kNoValue); });
        const auto n = static_cast<std::uint32_t>(data.size());
        if (p.FormStack == nullptr) {
            while (pos < n && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == ' ')) ++pos;
        }
        return;
    }
    // The data behind the form feed wait in the rest buffer.
    PutInFrontOfRest(data.data() + pos, static_cast<std::uint32_t>(data.size()) - pos);
    pos = static_cast<std::uint32_t>(data.size());
    if (p.FormStack == nullptr) {
        out.Set("\f");
        out.Pcl([](PclFixedWriter& w) { w.Page().LeftOffset(kNoValue).TopOffset(kNoValue); });
        p.PendingReposition = -1.0f;
        p.ActVerPos = 0.0f;
        return;
    }
    // A form waits for its data: NORMAL replays it with what has come, and
    // the EXECUTE line executes it again for the data behind the form feed.
    // The first command character introduces both lines.
    char text[300];
    PclFixedBuffer lines(text);
    PclFixedWriter(lines).Byte(p.CommandChars[0]).Raw("NORMAL\r\n").Byte(p.CommandChars[0]).Text(p.FormStack->command.c_str()).Raw("\r\n");
    PutInFrontOfRest(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(lines.size()));
    out.Clear();
    out.Pcl([](PclFixedWriter& w) { w.MoveRight(0); });
}

}  // namespace qor
