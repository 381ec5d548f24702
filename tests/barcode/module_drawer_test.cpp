// The gathering drawer writes, byte for byte, what the engine's primitives
// write one piece at a time, whatever pieces it has kept from earlier
// symbols; a symbol that fails after some pieces leaves no output.
#include "barcode/module_drawer.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <limits>
#include <string>

#include "barcode/barcode_test_support.h"
#include "barcode/data_matrix.h"
#include "barcode/pdf417.h"
#include "barcode/qr_code.h"
#include "barcode/symbologies.h"
#include "base/number_helpers.h"

namespace qor::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A drawing of every kind of step: cursor pushes, moves both ways of both
// axes, bars dark and white, the same sizes again (kept pieces), sizes that
// spell long, zero of both signs, and a value past every whole number.
template <class Drawer>
void Steps(Drawer& d, float unit) {
    d.PushCursor();
    for (int k = -20; k <= 20; ++k) {
        d.MoveRelX(static_cast<float>(k) * unit);
        d.DrawLineFunction(static_cast<float>(k % 7 + 1) * unit, 3.5f * unit);
        d.MoveRelY(static_cast<float>(-k) * unit / 3);
        if (k == 0) d.SetWhiteFill(1);
    }
    d.SetWhiteFill(0);
    d.MoveRelX(0.0f);
    d.MoveRelX(-0.0f);
    d.MoveRelY(1e30f);
    d.DrawLineFunction(std::numeric_limits<float>::max(), 1e-30f);
    d.PopCursor();
}

// A Data Matrix symbol's steps through the drawer.
template <class Drawer>
void DrawDmSteps(Drawer& d, const DmModuleMatrix& matrix, int moduleDots) {
    for (const DmDrawStep& step : DM_drawSteps(matrix, moduleDots)) {
        if (step.kind == DmDrawStep::MoveX) d.MoveRelX(step.millimetres);
        if (step.kind == DmDrawStep::MoveY) d.MoveRelY(step.millimetres);
        if (step.kind == DmDrawStep::Square) d.DrawLineFunction(step.millimetres, step.millimetres);
    }
}

// The request's output after draw, through the drawer DrawTwoDimensionalSymbol
// picks and through the primitives alone.
template <class Draw>
std::pair<std::string, std::string> Both(Draw draw) {
    std::string gathered, primitives;
    {
        BarcodeContextTest t;
        DrawTwoDimensionalSymbol(BC(), draw);
        gathered = t.Output();
    }
    {
        BarcodeContextTest t;
        PrimitiveDrawer d{BC()};
        draw(d);
        primitives = t.Output();
    }
    return {gathered, primitives};
}

TEST(GatheringDrawer, WritesWhatThePrimitivesWrite) {
    // Twice each: the second time every piece is a kept one.
    for (int round = 0; round < 2; ++round)
        for (const float unit : {0.254f, 0.0423333f, 1.0f / 3, 7.25f}) {
            const auto [gathered, primitives] = Both([&](auto& d) { Steps(d, unit); });
            ASSERT_FALSE(primitives.empty());
            EXPECT_EQ(gathered, primitives) << unit;
        }
}

TEST(GatheringDrawer, SymbolsAsThePrimitivesDrawThem) {
    // A symbol far larger than the room first taken, and a white-on-dark QR.
    const std::string long_text(900, 'Q');
    float spaces[4] = {};
    const float bars[4] = {};
    auto pdf = [&](auto& d) { Pdf417Print(Bytes(long_text), 9, bars, spaces, d); };
    const auto symbol = std::make_unique<QrSymbol>();
    auto qr = [&](auto& d) { QrPrint(*symbol, Bytes("GATHERED 0123456789"), 3, 0, 6, true, d); };
    const DmSymbol dm = DM_buildSymbol("Gathered Data Matrix", false, 0);
    auto matrix = [&](auto& d) { DrawDmSteps(d, dm.matrix, 8); };
    const auto [pdfGathered, pdfPrimitives] = Both(pdf);
    EXPECT_GT(pdfPrimitives.size(), 64u * 1024);
    EXPECT_EQ(pdfGathered, pdfPrimitives);
    // Kept codewords again, then under other module sizes and a white fill.
    EXPECT_EQ(Both(pdf).first, pdfPrimitives);
    const float wide[4] = {0, 0, 0, 0};
    float tall[4] = {5, 0, 0, 20};
    auto other = [&](auto& d) {
        float s[4] = {tall[0], tall[1], tall[2], tall[3]};
        Pdf417Print(Bytes("other sizes 0123456789 other sizes"), 9, wide, s, d);
    };
    const auto [otherGathered, otherPrimitives] = Both(other);
    EXPECT_EQ(otherGathered, otherPrimitives);
    auto white = [&](auto& d) {
        d.SetWhiteFill(1);
        Pdf417Print(Bytes(long_text), 9, bars, spaces, d);
        d.SetWhiteFill(0);
    };
    const auto [whiteGathered, whitePrimitives] = Both(white);
    EXPECT_EQ(whiteGathered, whitePrimitives);
    EXPECT_NE(whitePrimitives, pdfPrimitives);
    const auto [qrGathered, qrPrimitives] = Both(qr);
    EXPECT_EQ(qrGathered, qrPrimitives);
    const auto [dmGathered, dmPrimitives] = Both(matrix);
    EXPECT_EQ(dmGathered, dmPrimitives);
}

TEST(GatheringDrawer, DataMatrixRequestsAsThePrimitivesDrawThem) {
    // Square and rectangular symbols, large ones, a white fill, and the
    // largest module size, whose moves and squares spell the longest.
    struct Case {
        const char* text;
        float module;
        float size;
        std::uint32_t white;
    };
    const Case cases[] = {{"Gathered Data Matrix", 8, 0, 0}, {"rectangular 0123", 10, 25, 0},
                          {"white on dark", 6, 0, 1},        {"huge modules", 1e8f, 0, 0}};
    for (const Case& c : cases) {
        for (const std::string& text : {std::string(c.text), std::string(600, 'Z') + c.text}) {
            std::string request;
            {
                BarcodeContextTest t;
                BC().WhiteFill = c.white;
                std::string data = text;
                Datamatrix(BC(), data.data(), 0, 0, c.module, c.size, static_cast<std::uint32_t>(data.size()));
                request = t.Output();
            }
            const DmSymbol dm = DM_buildSymbol(text, false, static_cast<int>(c.size));
            ASSERT_EQ(dm.errorCode, 0) << c.text;
            BarcodeContextTest t;
            BC().WhiteFill = c.white;
            PrimitiveDrawer d{BC()};
            DrawDmSteps(d, dm.matrix, SaturatingInt(c.module));
            ASSERT_FALSE(t.Output().empty());
            EXPECT_EQ(request, t.Output()) << c.text << " " << text.size();
        }
    }
}

TEST(GatheringDrawer, PostScriptAndAStandingErrorUseThePrimitives) {
    {
        BarcodeContextTest t(kBarcodePostScript);
        DrawTwoDimensionalSymbol(BC(), [](auto& d) {
            d.PostScriptText("% kept\r\n");
            d.MoveRelX(1.0f);
        });
        EXPECT_EQ(t.Output().rfind("% kept\r\n", 0), 0u) << t.Output();
    }
    {
        BarcodeContextTest t;
        BC().ErrorCode = 7;
        DrawTwoDimensionalSymbol(BC(), [](auto& d) { d.DrawLineFunction(1.0f, 1.0f); });
        EXPECT_EQ(t.Output(), "");
    }
}

}  // namespace
}  // namespace qor::test
