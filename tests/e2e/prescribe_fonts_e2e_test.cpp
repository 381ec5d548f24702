// Fonts a PRESCRIBE job downloads, through the whole program: the soft-font
// header and the character come out byte for byte (read back field by field
// by python3's struct), and the font record is kept in the kept-fonts file
// for the next jobs of the printer until a job deletes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

const std::string kIni = "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=I\nPRE_STOREFONTS=ON\n";

std::string Convert(TempDir& dir, const std::string& job) {
    WriteFile(dir.file("in.prn"), job);
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-P1LASER"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(dir.file("out.prn"));
}

// Runs a python3 script with the directory as argument; its standard output.
std::string Python(const TempDir& dir, const std::string& script) {
    WriteFile(dir.file("check.py"), script);
    const ProcessResult r = RunProcess("/usr/bin/python3", {dir.file("check.py"), dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The header and the descriptor, unpacked field by field. The values are
// those of LDFC 1000, 65, 2, 16, 64, -32, 960, 0, 0, 300 with the words
// 0x0415 and 0x0005.
const char* kCheckDownload = R"(import struct, sys
out = open(sys.argv[1] + '/out.prn', 'rb').read()
intro = b'\x1b*c1000D\x1b)s98W'
assert out.startswith(b'I' + intro), out[:20]
h = out[1 + len(intro):1 + len(intro) + 98]
f = struct.unpack('>HBBBBHHHBBHHHHbBbBBBBbbBHHHHBBHI16sHH', h[:68])
names = ['size', 'format', 'type', 'stylehi', 'res', 'baseline', 'cellw', 'cellh', 'orient', 'spacing',
         'symset', 'pitch', 'height', 'xheight', 'widthtype', 'stylelo', 'stroke', 'tflo', 'tfhi', 'serif',
         'quality', 'placement', 'ulpos', 'ulthick', 'textheight', 'textwidth', 'first', 'last', 'pitchext',
         'heightext', 'cap', 'number', 'name', 'xres', 'yres']
d = dict(zip(names, f))
expected = dict(size=68, format=20, type=2, stylehi=0, res=0, baseline=2, cellw=16, cellh=3, orient=0,
                spacing=0, symset=341, pitch=120, height=8, xheight=5, widthtype=0, stylelo=0, stroke=0,
                tflo=1000 % 256, tfhi=1000 // 256, serif=0, quality=2, placement=0, ulpos=-36, ulthick=3,
                textheight=9, textwidth=16, first=0, last=255, pitchext=0, heightext=0, cap=0, number=0,
                name=b'Kyo ID 1000' + b'\0' * 5, xres=300, yres=300)
for k, v in expected.items():
    assert d[k] == v, (k, d[k], v)
assert len(h[68:93].rstrip(b'\0')) == 24 and h[92] == 0 and h[93:] == b'\0' * 5
rest = out[1 + len(intro) + 98:]
char = b'\x1b*c1000D\x1b*c65E\x1b(s20W'
assert rest.startswith(char), rest[:30]
desc = struct.unpack('>BBBBBBhhHHH', rest[len(char):len(char) + 16])
assert desc == (4, 0, 14, 1, 0, 0, 1, 2, 16, 2, 30), desc
assert rest[len(char) + 16:] == b'\x04\x15\x00\x05\x1b*c5F\x1b*vT', rest[len(char) + 16:]
print('ok')
)";

// The kept-fonts file: each record as id, selection, direction, pitch and
// direction flag, one line each.
const char* kListKept = R"(import struct, sys
data = open(sys.argv[1] + '/PreFonts_LASER.def', 'rb').read()
assert len(data) % 232 == 0, len(data)
for at in range(0, len(data), 232):
    r = struct.unpack('<I100s100sfifffiI', data[at:at + 232])
    sel = r[1].split(b'\0')[0].replace(b'\x1b', b'E').decode()
    print(r[0], sel, r[2].split(b'\0')[0].decode(), '%.2f' % r[3], r[4], '%.1f' % r[7], r[8])
)";

TEST(PrescribeFontsE2E, ADownloadedFontIsKeptForTheNextJobsUntilDeleted) {
    TempDir dir;
    WriteFile(dir.file("qor.ini"), kIni);
    Convert(dir, "!R! LDFC 1000, 65, 2, 16, 64, -32, 960, 0, 0, 300; AA55 ; EXIT;");
    EXPECT_EQ(Python(dir, kCheckDownload), "ok\n");
    // size 8 quarter dots at 300 dots per inch: 0.48 points; pitch 1200 / 120.
    EXPECT_EQ(Python(dir, kListKept), "1000 E(10UE(s0p10.00h0.48v0s0b1000T  0.48 341 10.0 -1\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("PreFonts_LASER.def").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next job reads the kept font; a font it defines joins it in the file.
    // (The filter writes the pitch 10.0 as 10.)
    EXPECT_EQ(Convert(dir, "!R! SFNT 'Courier', 12, 2000; EXIT;"),
              "I" + E + "(s0p0s0b4099T" + E + "(s10H" + E + "*vT");
    EXPECT_EQ(Python(dir, kListKept),
              "2000 E(s0p0s0b4099TE(s10.0H  12.00 -1 10.0 -1\n"
              "1000 E(10UE(s0p10.00h0.48v0s0b1000T  0.48 341 10.0 -1\n");

    // Deleted fonts stay deleted for the jobs after.
    Convert(dir, "!R! DELF 1000; EXIT;");
    EXPECT_EQ(Python(dir, kListKept), "2000 E(s0p0s0b4099TE(s10.0H  12.00 -1 10.0 -1\n");
    Convert(dir, "!R! DELF 2000; EXIT;");
    EXPECT_EQ(ReadFile(dir.file("PreFonts_LASER.def")), "");
}

TEST(PrescribeFontsE2E, AKeptFontsFileOfAnotherSizeIsNotRead) {
    TempDir dir;
    WriteFile(dir.file("qor.ini"), kIni);
    WriteFile(dir.file("PreFonts_LASER.def"), std::string(231, 'A'));
    // (The filter writes the pitch 10.0 as 10.)
    EXPECT_EQ(Convert(dir, "!R! SFNT 'Courier', 12, 2000; EXIT;"),
              "I" + E + "(s0p0s0b4099T" + E + "(s10H" + E + "*vT");
    EXPECT_EQ(Python(dir, kListKept), "2000 E(s0p0s0b4099TE(s10.0H  12.00 -1 10.0 -1\n");
}

}  // namespace
}  // namespace qor::test
