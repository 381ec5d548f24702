// PGL page handling: form feeds, NORMAL, PAPER and the placement of form
// executions one below the other on the physical page.
#include <cstdio>
#include <cstring>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "emulations/pgl.h"

namespace qor {

namespace {

constexpr char kEsc = 0x1B;

// Bytes put in front of the rest buffer, so that they are read next.
void PutInFrontOfRest(const std::uint8_t* bytes, std::uint32_t count) {
    if (count == 0) return;
    EmulationFrameState& f = Printronix_PGL.Frame;
    const std::uint32_t kept = f.RestLen;
    f.RestLen = AddToRestBuffer(&f.Rest, f.RestLen, bytes, count, 1);
    if (f.RestLen == kept) LogF(10, "PGL: %u bytes could not be kept for the next call", count);
}

}  // namespace

std::string& SetComingTopPos(std::string& out) {
    Printronix_PGLState& p = Printronix_PGL;
    out.clear();
    const Printronix_PGL_ExecuteForm* head = p.FormStack;
    if (head == nullptr) return out;
    const float line = PglLine();
    const auto place = [&](float bottom) {
        if (bottom > p.PageYSize) {
            p.PendingReposition = -2.0f;
            return;
        }
        char text[300];
        std::snprintf(text, sizeof text, "%c&l%.0fz0U%c%c&ahV", kEsc, p.ActVerPos - line, '\n', kEsc);
        out = text;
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
        out = p.FormFeedMode != 0 ? std::string("\f\x1b&luZ") : std::string("\x1b&l0h0u0Z");
        p.ActVerPos = 0.0f;
    }
    return out;
}

void PglNormal(PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL;
    const float line = PglLine();
    if (p.PendingReposition < 0.0f) p.PendingReposition = 0.0f;
    p.PendingReposition += p.MaxVerPos - line;
    SetPrintronix_PGL_Normal();
    if (p.PendingReposition > 0.0f) {
        out.Clear();
        out.Format("%c&lzU%c&ah%.2fV", kEsc, kEsc, static_cast<float>(p.VerMove) + p.ActVerPos);
    }
}

void PglPaper(const char* line, PglOut& out) {
    const char* s = std::strchr(line, ';');
    if (s == nullptr) return;
    ++s;
    if (std::strstr(s, "EJECT") != nullptr) out.Set("\f");
    if (const char* r = std::strstr(s, "ROTATE"); r != nullptr) {
        out.Set(ts_atoi(r + 6) > 0 ? "\x1b&l1O" : "\x1b&lO");
    }
}

void PglFormFeed(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL;
    ++pos;
    if (p.FormFeedMode == 0) {
        p.PendingReposition = -1.0f;
        p.ActVerPos = 0.0f;
        out.Set("\x1b&l0huZ");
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
        out.Set("\f\x1b&luZ");
        p.PendingReposition = -1.0f;
        p.ActVerPos = 0.0f;
        return;
    }
    // A form waits for its data: NORMAL replays it with what has come, and
    // the EXECUTE line executes it again for the data behind the form feed.
    // The first command character introduces both lines.
    char text[300];
    const int n = std::snprintf(text, sizeof text, "%cNORMAL\r\n%c%s\r\n", p.CommandChars[0], p.CommandChars[0],
                                p.FormStack->command.c_str());
    if (n > 0) PutInFrontOfRest(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(n) < sizeof text ? static_cast<std::uint32_t>(n) : sizeof text - 1);
    out.Set("\x1b&a+0H");
}

}  // namespace qor
