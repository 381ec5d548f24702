// Postal codes whose information lies in bar heights: POSTNET, the Facing
// Identification Marks, KIX, RM4SCC, the Singapore four-state code and the
// Australia Post customer barcodes with their Reed-Solomon parity.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor {

// The characters of the KIX/RM4SCC table in their order.
constexpr std::string_view kFourStateCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The Australia Post C table: a character's position gives its three bar states.
constexpr std::string_view kAusPostCTable = "ABC DEF#GHIabcdeJKLfMNOgPQRhijklSTUmVWXnYZ0opqrs123t456u789vwxyz";

std::span<const std::string_view> BarcodeDefZIP();
std::span<const std::string_view> BarcodeDefFIM();
std::span<const std::string_view> BarcodeDefKIX();

// Print the requests of the running context.
void DruckeBCZIP();
void DruckeFIM();
void DruckeBCKix();
void Drucke4state();

// Appends the POSTNET check digit to the context's data.
void BerechnePruefZifferZIP();
// Append the check character of RM4SCC and of the Singapore code.
void GenerateRM4SCCCheckSum();
void GenerateSing4StateCheckSum();
// The check characters of data made of kFourStateCharacters.
char Rm4sccCheckCharacter(std::string_view data);
char Singapore4StateCheckCharacter(std::string_view data);

// Australia Post: two bar states a digit (N table) written into the bar
// string from a position on; returns the next position.
std::size_t ConvertN(std::string& bars, std::size_t position, std::string_view digits);
// Three bar states a character (C table) appended; a ',' is taken as 'A' and
// gives error 38, any other error passes through.
std::uint8_t ConvertC(std::string& bars, std::string_view text, std::uint8_t error);
// Pads the bar string after its two start bars with trackers to whole
// symbols and appends the four parity symbols.
void AppendRSParity(std::string& bars);
// The four Reed-Solomon parity symbols (GF(64), x^6 + x + 1) of the message
// symbols given in their order in the bar string.
void RSEncode(std::span<const std::uint8_t> message, std::uint8_t parity[4]);

}  // namespace qor
