// The output list's chunks and the drawing primitives' bytes.
#include "barcode/barcode_output.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "barcode/barcode_context.h"
#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "barcode/barcode_test_support.h"
#include "support/failing_allocation.h"

namespace qor::test {
namespace {

// For the chunks of this list HeapLen is the room and HeapAktLen the bytes in use.
struct Chunk {
    std::uint32_t capacity;
    std::uint32_t fill;
};

// Copies the sizes in list order from the current context, so a result is a snapshot and has to be
// taken again after each AddToHeap.
std::vector<Chunk> Chunks() {
    std::vector<Chunk> out;
    for (const DataBuffer* d = BC().OutputList; d != nullptr; d = d->Next) out.push_back({d->HeapLen, d->HeapAktLen});
    return out;
}

TEST(BarcodeOutputList, ChunksGrowInPlaceUntilLargeThenChain) {
    BarcodeContextTest t;
    // An empty piece must not create a chunk.
    AddToHeap(BC(), "");
    EXPECT_EQ(BC().OutputList, nullptr);

    AddToHeap(BC(), std::string(5000, 'a'));
    ASSERT_EQ(Chunks().size(), 1u);
    // A first piece too large for the usual 4,096 bytes gets a chunk of its own length plus 38.
    EXPECT_EQ(Chunks()[0].capacity, 5038u);
    // The last argument 1 puts the piece at the head. It gets a chunk of its own there, and the
    // 5,000 bytes move to second place.
    AddToHeap(BC(), std::string(10, 'h'), 1);
    ASSERT_EQ(Chunks().size(), 2u);
    EXPECT_EQ(Chunks()[0].capacity, 4096u);
    EXPECT_EQ(Chunks()[0].fill, 10u);

    // The last chunk is enlarged in its place: fill + piece + 4,096.
    AddToHeap(BC(), std::string(100, 'b'));
    ASSERT_EQ(Chunks().size(), 2u);
    EXPECT_EQ(Chunks()[1].capacity, 5000u + 100u + 4096u);
    EXPECT_EQ(t.Output(), std::string(10, 'h') + std::string(5000, 'a') + std::string(100, 'b'));
}

TEST(BarcodeOutputList, ANearlyFullLargeChunkGetsANewOneBehindIt) {
    BarcodeContextTest t;
    // 58,962 + 38 gives the 59,000. The next 28 bytes still fit and leave 10 free, so the 20 after
    // them do not; a chunk this large is not enlarged but followed by a new one.
    AddToHeap(BC(), std::string(58962, 'a'));  // capacity 59,000
    ASSERT_EQ(Chunks()[0].capacity, 59000u);
    AddToHeap(BC(), std::string(28, 'b'));  // 58,990 held
    AddToHeap(BC(), std::string(20, 'c'));
    ASSERT_EQ(Chunks().size(), 2u);
    EXPECT_EQ(Chunks()[1].capacity, 4068u);
    // A piece of 4,069 to 4,095 bytes gets a chunk that holds it whole.
    AddToHeap(BC(), std::string(60000, 'd'));
    // 4,080 lies between the 4,068 bytes a following chunk normally offers and 4,096, so a chunk
    // of the normal size would be overrun; the loop below checks that no fill exceeds its
    // capacity.
    AddToHeap(BC(), std::string(4080, 'e'));
    for (const Chunk& c : Chunks()) EXPECT_LE(c.fill, c.capacity);
    EXPECT_EQ(t.Output().size(), 58990u + 20u + 60000u + 4080u);
}

TEST(BarcodeOutputList, MemoryShortEmptiesTheListAndRefusesMore) {
    BarcodeContextTest t;
    AddToHeap(BC(), "first");
    AddToHeap(BC(), std::string(5000, 'x'));  // enlarges: one allocation
    test::FailAllocation(1);
    AddToHeap(BC(), std::string(10000, 'y'));
    // Allocation works again before "more" is added, so that piece is refused because of the error
    // code and not for want of memory.
    test::FailAllocation(0);
    EXPECT_EQ(BC().ErrorCode, 1);
    // The pieces added earlier go too: a list cut short is not kept as a partial symbol.
    EXPECT_EQ(BC().OutputList, nullptr);
    AddToHeap(BC(), "more");
    EXPECT_EQ(BC().OutputList, nullptr);
}

TEST(BarcodeOutputList, FirstChunkFromTheKeptRoomWhileNoOtherListHoldsIt) {
    // Taken before the context exists, which is why the size of BCDefStruct appears in the sum
    // below.
    const std::uint64_t before = TotalNeededHeap;
    DataBuffer* first = nullptr;
    {
        BarcodeContextTest t;
        AddToHeap(BC(), "first");
        first = BC().OutputList;
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(KeptChunkFree());
        EXPECT_EQ(first->HeapLen, kKeptChunkBytes);
        // Counted as the heap chunk it stands for.
        EXPECT_EQ(TotalNeededHeap - before, DataBufferBlockSize(kKeptChunkBytes) + sizeof(BCDefStruct));
        {
            // Another request's list, while this one holds the room: a chunk of the heap.
            BarcodeContextTest inner;
            AddToHeap(BC(), "inner");
            ASSERT_NE(BC().OutputList, nullptr);
            EXPECT_NE(BC().OutputList, first);
            EXPECT_EQ(BC().OutputList->HeapLen, kKeptChunkBytes);
            // The inner list must not have written into the room the outer one holds.
            EXPECT_EQ(ListText(first), "first");
            EXPECT_EQ(inner.Output(), "inner");
        }
        // A piece that outgrows it moves the list to a larger chunk: the room is free again.
        AddToHeap(BC(), std::string(5000, 'a'));
        EXPECT_TRUE(KeptChunkFree());
        EXPECT_EQ(t.Output(), "first" + std::string(5000, 'a'));
        AddToHeap(BC(), "head", 1);
        // The head piece needs a new chunk and gets the room just given up, hence the same address
        // as at the start.
        EXPECT_EQ(BC().OutputList, first);
        EXPECT_EQ(t.Output(), "head" + std::string("first") + std::string(5000, 'a'));
    }
    EXPECT_TRUE(KeptChunkFree());
    EXPECT_EQ(TotalNeededHeap, before);

    // Memory short: the room is refused as the heap would be, and stays free.
    BarcodeContextTest t;
    // Set only after the context is made, since making one can itself be refused.
    test::FailAllocation(1);
    AddToHeap(BC(), "refused");
    test::FailAllocation(0);
    EXPECT_EQ(BC().ErrorCode, 1);
    EXPECT_EQ(BC().OutputList, nullptr);
    EXPECT_TRUE(KeptChunkFree());
}

TEST(BarcodeOutputList, PclMovesAndBars) {
    struct Case {
        // The drawing is kept as a function and run inside the loop, because BC() must name the
        // context made for that case.
        void (*draw)();
        std::string bytes;
    };
    // Lengths are in millimetres and PCL takes decipoints, 720 to the inch: 2.5 * 720 / 25.4 =
    // 70.866. Moves carry a sign even at zero, and negative zero is written as "+0".
    const Case cases[] = {
        {[] { MoveRelY(BC(), 0.0f); }, E + "&a+0V"},
        {[] { MoveRelY(BC(), -0.0f); }, E + "&a+0V"},
        {[] { MoveRelY(BC(), -2.5f); }, E + "&a-70.866V"},
        {[] { MoveRelX(BC(), 1.0f); }, E + "&a+28.346H"},
        {[] { DrawLineFunction(BC(), 0.5f, 10.0f); }, E + "*c14.173h283.465vP"},
        {[] { BC().WhiteFill = 1, DrawLineFunction(BC(), 0.5f, 10.0f); }, E + "*c14.173h283.465v1P"},
        {[] { BC().Direction = 90, InitBarcode(BC()); }, E + "&a90P"},
        {[] { InitBarcode(BC()); }, ""},
        {[] { PushCursor(BC()), PopCursor(BC()); }, E + "&fS" + E + "&f1S"},
        // While an error is set nothing is drawn.
        {[] { BC().ErrorCode = 4, MoveRelX(BC(), 1.0f), DrawLineFunction(BC(), 1, 1); }, ""},
    };
    for (const Case& c : cases) {
        BarcodeContextTest t;
        c.draw();
        EXPECT_EQ(t.Output(), c.bytes);
    }
    // Other output modes draw nothing.
    BarcodeContextTest other(2);
    MoveRelY(BC(), 1.0f), DrawLineFunction(BC(), 1, 1), InitBarcode(BC());
    EXPECT_EQ(other.Output(), "");
}

TEST(BarcodeOutputList, GatheredPiecesKeepTheirPlaceInTheList) {
    // Bars and moves drawn while gathering, with other output between them,
    // at the head, and an error set after some were drawn (they stay).
    auto draw = [] {
        MoveRelX(BC(), 1.0f);
        // k % 9 gives nine widths from 0.5 to 8.5. A bar takes at least 19 bytes, so 400 of them
        // come to more than 7,600 and overflow the gathering room while drawing is still going on.
        for (int k = 0; k < 400; ++k) DrawLineFunction(BC(), 0.5f + static_cast<float>(k % 9), 10.0f);
        // This piece does not go through the drawing functions, so the bars gathered so far have
        // to reach the list before it.
        AddToHeap(BC(), "<between>");
        MoveRelY(BC(), -2.5f);
        AddToHeap(BC(), "<head>", 1);
        DrawLineFunction(BC(), 0.5f, 10.0f);
        BC().ErrorCode = 4;
        DrawLineFunction(BC(), 0.5f, 10.0f);
    };
    std::string piece_by_piece;
    {
        // The reference: the same drawing without gathering, in a context that is gone before the
        // second one is made.
        BarcodeContextTest t;
        draw();
        piece_by_piece = t.Output();
    }
    BarcodeContextTest t;
    {
        // The inner scope matters: what is still gathered reaches the list when this object ends,
        // so the output may be read only after it.
        const GatheredPieces gathered(BC());
        draw();
    }
    EXPECT_GT(piece_by_piece.size(), 4096u);  // more than the gathering room
    EXPECT_EQ(t.Output(), piece_by_piece);
    // Memory short while gathering: nothing gathered comes after.
    BarcodeContextTest short_of_memory;
    {
        const GatheredPieces gathered(BC());
        DrawLineFunction(BC(), 0.5f, 10.0f);
        // The bar drawn just before may still be waiting; the end of the scope must not add it to
        // the list that was emptied.
        BarcodeOutOfMemory(BC());
    }
    EXPECT_EQ(BC().OutputList, nullptr);
}

TEST(BarcodeOutputList, KeptPiecesAreThePiecesOfTheirValues) {
    // More values than the kept pieces hold, each asked for again in another
    // order and among the others: every piece is spelled as for its values.
    std::vector<float> values;
    // The values run from 0.1 up to about 6.41 and, for k from 150 on, down to about -6.21, so
    // both signs of a move are covered.
    for (int k = 0; k < 300; ++k) values.push_back(0.1f + 0.0423333f * static_cast<float>(k % 150) * (k < 150 ? 1 : -1));
    for (int pass = 0; pass < 2; ++pass) {
        BarcodeContextTest t;
        std::string expected;
        {
            const GatheredPieces gathered(BC());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The second pass steps by 7. As 7 and 300 share no factor, it still visits each
                // index once: 0, 7, 14 up to 294, then 1, 8 and so on.
                const float v = values[pass == 0 ? i : (i * 7) % values.size()];
                const bool white = i % 3 == 0;
                BC().WhiteFill = white ? 1 : 0;
                // The same value serves as a bar width and as a move on both axes, so a kept piece
                // handed out for the wrong kind or axis would show in the comparison.
                DrawLineFunction(BC(), v, 10.0f + v);
                AppendPclBar(expected, v, 10.0f + v, white);
                MoveRelX(BC(), v);
                AppendPclMove(expected, v, 'H');
                MoveRelY(BC(), v);
                AppendPclMove(expected, v, 'V');
            }
        }
        EXPECT_EQ(t.Output(), expected) << "pass " << pass;
    }
}

TEST(BarcodeOutputList, PostScriptKeepsThePositionOnTheStack) {
    BarcodeContextTest t(kBarcodePostScript);
    InitBarcode(BC());
    MoveRelY(BC(), -2.0f);
    EXPECT_EQ(t.Output(), "0 setlinecap\r\nnewpath moveto\r\n0.000 -47.400 rmoveto\r\ncurrentpoint closepath\r\n");

    // From here on BC() means this newer context. InitBarcode is not called for it, so no
    // "setlinecap" opens its output.
    BarcodeContextTest bar(kBarcodePostScript);
    BC().PostScriptNegate = "neg ";
    BC().PostScriptScale = 10.0f;
    // With a scale of 10, width 1 and height 3 become 10 and 30. A stroke lies centred on its
    // path, so the position first moves half the width, 5, to the right, and goes back by 5 after
    // the stroke.
    DrawLineFunction(BC(), 1.0f, 3.0f);
    PushCursor(BC());
    PopCursor(BC());
    // PostScriptNegate is written directly after the vertical number, so "neg " turns the
    // direction of the y axis.
    auto moveBy = [&](const std::string& x) { return "newpath moveto\r\n" + x + " 0.000 neg rmoveto\r\ncurrentpoint closepath\r\n"; };
    EXPECT_EQ(bar.Output(), moveBy("5.000") +
                                "newpath moveto\r\n10.000 setlinewidth\r\n0 30.000 neg rlineto\r\n0 -30.000 neg "
                                "rmoveto\r\ncurrentpoint stroke closepath\r\n" +
                                moveBy("-5.000") + "currentpoint\r\nmoveto\r\n");
}

TEST(BarcodeOutputList, TestBarcodeNumeric) {
    BarcodeContextTest t;
    EXPECT_EQ(TestBarcodeNumeric(BC(), "", 1), 0);
    EXPECT_EQ(TestBarcodeNumeric(BC(), "0123456789", 1), 0);
    // Checked before the failing call, to show that neither the empty text nor the ten digits set
    // an error.
    EXPECT_EQ(BC().ErrorCode, 0);
    EXPECT_EQ(TestBarcodeNumeric(BC(), "12A4", 0), 4);
    EXPECT_EQ(BC().ErrorCode, 4);
}

TEST(BarcodeOutputList, NumbersIgnoreTheLocale) {
    EXPECT_EQ(FormatFixed(-0.0), "0.000");
    EXPECT_EQ(FormatFixed(-288.0, 0), "-288");
    // Copied into a string, because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    // A setlocale call that fails leaves the locale as it was, so nothing has to be restored
    // before skipping.
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    BarcodeContextTest t;
    MoveRelY(BC(), -2.5f);
    const std::string number = FormatFixed(1234.5678);
    // Restored only after both numbers have been written; the checks below look at finished text.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(number, "1234.568") << found;
    EXPECT_EQ(t.Output(), E + "&a-70.866V") << found;
}

}  // namespace
}  // namespace qor::test
