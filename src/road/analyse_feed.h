// The feed of the PCL filter, the last stop of the input road: the refeed
// chain in front of the unread analyse chain, then new data from the hold
// (the job front end).
#pragma once

#include <cstdint>

namespace qor {

// Makes the head of the analyse chain a buffer with unread bytes (the refeed
// chain spliced in front first) and sets AnalyseUnreadCount; 0 means the job's
// data are spent. flag is handed to the hold.
void GetNextBufferToAnalyse(std::uint8_t flag);
// Puts the refeed chain in front of the analyse chain.
void AddReFeedToAnalyseData();

}  // namespace qor
