// A job read through the raw reader, which runs the input searches of a
// configuration on each block: what it delivers, and which items were found.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_fields.h"
#include "config/config_sections.h"
#include "config/search_entity.h"
#include "io/io_fields.h"
#include "support/input_session.h"
#include "support/search_output.h"
#include "triggers/input_search_stage.h"
#include "triggers/search_lists.h"

namespace qor::test {

// A job read through the raw reader, which runs the input searches of the
// configuration on each block; the first block cut at a given length.
struct SearchRun {
    InputSession session;
    std::string delivered;

    SearchRun(const std::string& ini, const std::string& job, std::uint32_t firstCut = 4096) {
        session.Ini(ini);
        ReadKeysFromINIFile("GLOBAL", 0);
        GetSearchEntities();
        session.Input(job);
        std::uint32_t capacity = firstCut;
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            const std::int32_t n = GetNextDataFromInput(buffer.data(), capacity);
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the capacity";
            // A first call too small for an open match delivers nothing yet;
            // the next, with a block's room, goes on.
            const bool waiting =
                test::SearchStageHoldsBytes() && capacity < 511;
            if (n <= 0 && !waiting) break;
            if (n < 0) break;
            delivered.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n > 0 ? n : 0));
            capacity = 4096;
        }
    }
    std::string Found() const {
        std::string found;
        for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next)
            if (e->Found && e->Kind != kKindVariable) found = e->SearchItem.str() + " " + found;
        return found;
    }
};

}  // namespace qor::test
