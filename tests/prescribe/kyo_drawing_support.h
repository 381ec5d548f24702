// Runs one PRESCRIBE block with a prepared state and gives its output, for
// the tests of text, paths and shapes; and the texts every drawing shares.
#pragma once

#include <functional>
#include <string>

#include "prescribe/kyo_support.h"
#include "prescribe/kyo_text_paths.h"

namespace qor::test {

inline const std::string kKyoExit = E + "*vT";

// HP-GL/2 entered with the pen at the PCL cursor, and left.
inline const std::string GlIn = E + "%1B";
inline const std::string GlOut = E + "%1A";

// The HP-GL/2 set-up for portrait at print direction 0 with the top margin of
// 283 decipoints, written before the first drawing of a page.
inline const std::string kSetUp0 = E + "&aP" + E + "*c10000x20000Y" + E + "&fS" + E + "&ahv-283.0V" + E + "*c0T" +
                                   E + "&f1S" + GlIn + "SP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + GlOut;

// The output of "!R! commands EXIT;" without its EXIT, the state set by
// prepare first; the state stays for the test to look at.
inline std::string KyoBlock(KyoSession& kyo, const std::string& commands,
                            const std::function<void(KYO&)>& prepare = {}) {
    kyo.Start("!R! " + commands + " EXIT;");
    if (prepare) prepare(kyo.Kyo());
    std::string out = kyo.Continue(4096, 4096, kKyoExit);
    if (out.size() >= kKyoExit.size() && out.compare(out.size() - kKyoExit.size(), kKyoExit.size(), kKyoExit) == 0)
        out.resize(out.size() - kKyoExit.size());
    else
        out += "<no EXIT>";
    return out;
}

// The fill selection the fill choice gives, as the drawings write it.
inline std::string FillOf(KyoSession& kyo, std::int32_t grey, std::uint8_t inText = 0) {
    const std::int32_t kept = kyo.Kyo().iGreyPattern;
    kyo.Kyo().iGreyPattern = grey;
    std::string fill;
    KyoAddFillSelection(fill, inText);
    kyo.Kyo().iGreyPattern = kept;
    return fill;
}

}  // namespace qor::test
